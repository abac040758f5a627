/*
 * Shows a slider value from 0 to 1 as a picture: the value picks a frame of the strip, and a
 * separate rotation turns that frame over a background that stays still. Data moves in two
 * directions. Node changes arrive in applyProperties, whose callbacks push them into juce::Slider,
 * while moves made on the slider reach valueChanged, which writes them to the node. Images are
 * loaded for the current size by refresh, and paint and naturalHitTest both work from what it
 * loaded.
 */
#include "gui/sprite_dial.h"

#include "foundation/identifiers.h"
#include "gui/ellipse_hit_test.h"
#include "gui/image_hit_tests.h"
#include "gui/normalised_slider.h"
#include "gui/own_property_write.h"
#include "gui/widget_lua_callbacks.h"

#include <algorithm>
#include <cmath>

namespace tolvin
{
namespace
{
    namespace defaults
    {
        // A node without "value" starts at the upper end of the range, so it shows the last frame
        // of its strip.
        constexpr double value = 1.0;
        constexpr int dragDistance = 250;
        constexpr int numSprites = 1;
        constexpr Orientation orientation = Orientation::vertical;
        const juce::String image;
        constexpr double degrees = 0.0;
        constexpr double rotation = 0.0;
        constexpr bool rotationLinkedToValue = false;
        constexpr bool scrollWheelEnabled = true;
        const juce::ModifierKeys fineAdjustmentModifier { juce::ModifierKeys::shiftModifier };
    } // namespace defaults

    // juce::Slider divides the mouse movement by this distance, so it has to stay above 0.
    constexpr int minDragDistance = 1;
    constexpr int maxDragDistance = 10000;
    constexpr double maxDegrees = 360.0;
    const juce::String typeName { "Dial" };

    // Scales the two axes independently, without keeping proportions: a 64 x 64 source on a 32 x
    // 48 target is scaled by 0.5 across and 0.75 down.
    juce::AffineTransform stretch (juce::Rectangle<float> source, juce::Rectangle<float> target)
    {
        return juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit).getTransformToFit (source, target);
    }
} // namespace

// The group is the last member declared, so its first read runs when the members it fills are
// already initialised. Declared earlier, their own initialisers would overwrite what it had read.
// The body then hands the values read to the slider.
SpriteDial::SpriteDial (const DataTree& node, ProjectResources& resources)
    : GUIComponent (node, juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox), background (resources),
      sheet (resources), dialProperties (node, *this)
{
    // From here on valueAtFirstRead is fixed: later passes through applyProperties see this flag
    // and leave it alone.
    firstReadDone = true;
    prepareNormalisedSlider (*this);
    // Silently: the slider follows the node here, and a default must not be written into it.
    setValue (value, juce::dontSendNotification);
    // A linked dial starts from "value": with value 0.3 and rotation 0.8 in the node, 0.3 is
    // written into "rotation".
    rotationLinkApplied();
    setMouseDragSensitivity (dragDistance);
    applySliderStyle();
    applyFineAdjustmentSettings();
    applyDoubleClickSettings();
    setScrollWheelEnabled (scrollWheelEnabled);

    // The bounds came with the template, before this dial could load for them.
    refresh();
}

SpriteDial::~SpriteDial() = default;

// The static descriptions are shared by all dials, so their callbacks capture nothing and get the
// dial to act on as an argument. The one for "doubleClickReturnValue" has to be built in each
// pass, because it points into this dial.
void SpriteDial::applyProperties()
{
    using Group = PropGroup<SpriteDial>;
    const auto repaintDial = [] (SpriteDial& dial) { dial.repaint(); };
    const auto reloadSheetIfNeeded = [] (SpriteDial& dial) { dial.reloadSheet (true); };
    static const Group::RangedProp<double> valueProp { ids::value, 0.0, 1.0, &defaults::value,
                                                       [] (SpriteDial& dial) { dial.valueApplied(); } };
    static const Group::RangedProp<int> dragDistanceProp { ids::dragDistance, minDragDistance, maxDragDistance,
                                                           &defaults::dragDistance, [] (SpriteDial& dial) {
                                                               dial.setMouseDragSensitivity (dial.dragDistance);
                                                           } };
    // getFrameIndex relies on the lower bound of 1: with 0 frames its factor numSprites - 1 would
    // be -1.
    static const Group::RangedProp<int> numSpritesProp { ids::numSprites, 1, maxSpriteFrames, &defaults::numSprites,
                                                         reloadSheetIfNeeded };
    static const Group::Prop<Orientation> dragOrientationProp { ids::dragOrientation, &defaults::orientation,
                                                                [] (SpriteDial& dial) { dial.applySliderStyle(); } };
    static const Group::Prop<Orientation> spriteOrientationProp { ids::spriteOrientation, &defaults::orientation,
                                                                  reloadSheetIfNeeded };
    static const Group::Prop<juce::String> backgroundImageProp { ids::backgroundImage, &defaults::image,
                                                                 [] (SpriteDial& dial)
                                                                 { dial.reloadBackground (false); } };
    static const Group::Prop<juce::String> imageProp { ids::image, &defaults::image,
                                                       [] (SpriteDial& dial) { dial.reloadSheet (false); } };
    static const Group::RangedProp<double> rotateDegreeMinProp { ids::rotateDegreeMin, -maxDegrees, maxDegrees,
                                                                 &defaults::degrees, repaintDial };
    static const Group::RangedProp<double> rotateDegreeMaxProp { ids::rotateDegreeMax, -maxDegrees, maxDegrees,
                                                                 &defaults::degrees, repaintDial };
    static const Group::RangedProp<double> rotationProp { ids::rotation, 0.0, 1.0, &defaults::rotation,
                                                          [] (SpriteDial& dial) { dial.rotationApplied(); } };
    static const Group::Prop<bool> rotationLinkedToValueProp { ids::rotationLinkedToValue,
                                                               &defaults::rotationLinkedToValue,
                                                               [] (SpriteDial& dial) { dial.rotationLinkApplied(); } };
    static const Group::Prop<bool> scrollWheelEnabledProp { ids::scrollWheelEnabled, &defaults::scrollWheelEnabled,
                                                            [] (SpriteDial& dial)
                                                            { dial.setScrollWheelEnabled (dial.scrollWheelEnabled); } };
    static const Group::Prop<juce::ModifierKeys> fineAdjustmentModifierProp { ids::fineAdjustmentModifier,
                                                                              &defaults::fineAdjustmentModifier,
                                                                              [] (SpriteDial& dial)
                                                                              {
                                                                                  // Both settings are derived from the same modifier
                                                                                  // keys: whether an alt-click resets the dial depends
                                                                                  // on alt not being used for fine dragging. Updating
                                                                                  // one alone would let them disagree.
                                                                                  dial.applyFineAdjustmentSettings();
                                                                                  dial.applyDoubleClickSettings();
                                                                              } };

    // This comes before "doubleClickReturnValue", whose default is taken from the value read here.
    // A node opened with value 0.7 and no return value of its own keeps 0.7 as its default, even
    // after a drag to 0.2.
    dialProperties.apply (value, valueProp);
    if (! firstReadDone)
        valueAtFirstRead = value;

    // Its default is the value the first read found, which lives in this dial.
    const Group::RangedProp<double> doubleClickReturnValueProp { ids::doubleClickReturnValue, 0.0, 1.0,
                                                                 &valueAtFirstRead, [] (SpriteDial& dial) {
                                                                     dial.applyDoubleClickSettings();
                                                                 } };

    dialProperties.apply (doubleClickReturnValue, doubleClickReturnValueProp);
    dialProperties.apply (dragDistance, dragDistanceProp);
    dialProperties.apply (numSprites, numSpritesProp);
    dialProperties.apply (dragOrientation, dragOrientationProp);
    dialProperties.apply (spriteOrientation, spriteOrientationProp);
    dialProperties.apply (backgroundImagePath, backgroundImageProp);
    dialProperties.apply (imagePath, imageProp);
    dialProperties.apply (rotateDegreeMin, rotateDegreeMinProp);
    dialProperties.apply (rotateDegreeMax, rotateDegreeMaxProp);
    dialProperties.apply (rotation, rotationProp);
    dialProperties.apply (rotationLinkedToValue, rotationLinkedToValueProp);
    dialProperties.apply (scrollWheelEnabled, scrollWheelEnabledProp);
    dialProperties.apply (fineAdjustmentModifier, fineAdjustmentModifierProp);
}

// Setting the slider synchronously runs valueChanged before this returns, which also repaints. The
// exchange between node and slider ends there, since juce::Slider sends no notification when it is
// given the value it already has.
void SpriteDial::valueApplied()
{
    setValue (value, juce::sendNotificationSync);
    if (rotationLinkedToValue)
        dialProperties.setPropertyIfChanged (ids::rotation, value, true);
}

// Mirror of valueApplied: each writes the other's property while the link is on. The pair settles
// once both hold the same number, so a rotation of 0.4 sets value to 0.4 and there is nothing left
// to change.
void SpriteDial::rotationApplied()
{
    if (rotationLinkedToValue)
        dialProperties.setPropertyIfChanged (ids::value, rotation, true);
    repaint();
}

// Switching the link on makes "rotation" take over "value", not the reverse. Switching it off
// leaves both where they are.
void SpriteDial::rotationLinkApplied()
{
    if (rotationLinkedToValue)
        dialProperties.setPropertyIfChanged (ids::rotation, value, true);
    repaint();
}

// Reads the slider, not the value member. With 5 frames a value of 0.4 gives 1.6 and so frame 2.
// The first and last frames cover half as much of the range as the others: frame 0 ends at 0.125,
// frame 1 at 0.375.
int SpriteDial::getFrameIndex() const
{
    // std::round takes halves away from zero.
    return static_cast<int> (std::round ((numSprites - 1) * getValue()));
}

// Interpolates in degrees: from -135 to 135, a proportion of 0.75 gives 67.5 degrees. The minimum
// may be larger than the maximum, which reverses the direction of turning. With both at their
// default of 0 the angle is 0 for every proportion.
float SpriteDial::angleFor (double proportion) const
{
    const auto degrees = rotateDegreeMin + (rotateDegreeMax - rotateDegreeMin) * proportion;
    return static_cast<float> (juce::degreesToRadians (degrees));
}

void SpriteDial::paint (juce::Graphics& g)
{
    if (! sheet.image.isValid() && ! background.image.isValid())
    {
        juce::Slider::paint (g);
        return;
    }

    const auto bounds = getLocalBounds();
    // The background goes first so that the frame lies on top, and it takes no part in the
    // rotation.
    drawComponentImage (background, g, background.image, bounds);
    if (! sheet.image.isValid())
        return;

    const auto angle = angleFor (rotation);
    // An exact comparison is enough, as the default limits of 0 degrees give exactly 0. Only a
    // turned frame needs the transform built below.
    if (angle == 0.0f)
    {
        drawSpriteFrame (sheet, g, bounds, spriteOrientation, numSprites, getFrameIndex());
        return;
    }
    if (g.isClipEmpty())
        return;

    // The clipped image refers to the strip's pixels without copying them, so taking it in each
    // paint is cheap. It is invalid when the frame lies wholly outside the strip.
    const auto frame = sheet.image.getClippedImage (getSpriteFrameBounds (
        sheet.image.getWidth(), sheet.image.getHeight(), spriteOrientation, numSprites, getFrameIndex()));
    if (! frame.isValid())
        return;

    // Stretched one image pixel to one device pixel, as the unturned frame is, then turned about the centre.
    const auto widened = bounds.toFloat().withSize (static_cast<float> (getWidth()) * sheet.correctionX,
                                                    static_cast<float> (getHeight()) * sheet.correctionY);
    // Stretching has to come before turning, or a dial that is not square would be skewed. With
    // corrections of 1, an 80 x 80 frame on a 40 x 40 dial is halved, its centre lands on (20,
    // 20), and the turn leaves that point in place.
    const auto transform =
        stretch (frame.getBounds().toFloat(), widened)
            .rotated (angle, static_cast<float> (getWidth()) * 0.5f, static_cast<float> (getHeight()) * 0.5f);
    // Restores the resampling quality on leaving, so the setting does not reach what is drawn
    // after this dial.
    const juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    g.drawImageTransformed (frame, transform);
}

void SpriteDial::resized()
{
    // juce::Slider works out its own layout here, which this override would otherwise cut off.
    juce::Slider::resized();
    refresh();
}

void SpriteDial::refresh()
{
    reloadBackground (true);
    reloadSheet (true);
}

// Reached by drags and the wheel as well as by the synchronous setValue in valueApplied. The
// repaint is needed because the new value may pick another frame.
void SpriteDial::valueChanged()
{
    writeOwnProperty (dialProperties, ids::value, getValue());
    repaint();
}

// The answer is not limited here: juce::Slider holds it to its range when it sets the value.
double SpriteDial::snapValue (double attemptedValue, DragMode)
{
    return callLuaSnap (*this, attemptedValue).value_or (attemptedValue);
}

bool SpriteDial::naturalHitTest (int x, int y, int expandX, int expandY)
{
    const auto bounds = getLocalBounds();
    if (! sheet.image.isValid() && ! background.image.isValid())
    {
        // On a 100 x 60 dial the square is 60 x 60 and begins at x = 20, so the strips to its left
        // and right are outside.
        const auto side = std::min (getWidth(), getHeight());
        return ellipseHitTest (bounds.withSizeKeepingCentre (side, side), x, y, expandX, expandY);
    }

    // The background is tested as a strip of one frame, for which the orientation makes no
    // difference. A hit on it settles the test before the sprite is looked at.
    if (hitTestSpriteFrame (background, x, y, expandX, expandY, bounds, Orientation::horizontal, 1, 0))
        return true;
    if (! sheet.image.isValid())
        return false;

    const auto frameBounds = getSpriteFrameBounds (sheet.image.getWidth(), sheet.image.getHeight(), spriteOrientation,
                                                   numSprites, getFrameIndex());
    // Moved to the origin because the clipped image tested below counts its pixels from its own
    // top left corner, not from the strip's.
    const auto frame = frameBounds.withZeroOrigin().toFloat();
    // The painting's construction the other way round: the bounds onto the
    // frame, turned about the frame's centre by the angle of the opposite rotation.
    const auto toFrame =
        stretch (bounds.toFloat(), frame).rotated (angleFor (1.0 - rotation), frame.getCentreX(), frame.getCentreY());
    const auto point = juce::Point<float> (static_cast<float> (x), static_cast<float> (y)).transformedBy (toFrame);
    // Rounding down matters left of and above the frame: a plain cast would turn -0.4 into 0 and
    // count a point outside as the first pixel.
    return hitTestImageAlpha (sheet.image.getClippedImage (frameBounds), static_cast<int> (std::floor (point.x)),
                              static_cast<int> (std::floor (point.y)), expandX, expandY);
}

void SpriteDial::applySliderStyle()
{
    setSliderStyle (dragOrientation == Orientation::horizontal ? juce::Slider::RotaryHorizontalDrag
                                                               : juce::Slider::RotaryVerticalDrag);
}

// The namespace is spelled out because this method hides the free function of the same name. The
// same holds for applyFineAdjustmentSettings.
void SpriteDial::applyDoubleClickSettings()
{
    tolvin::applyDoubleClickSettings (*this, doubleClickReturnValue, fineAdjustmentModifier);
}

void SpriteDial::applyFineAdjustmentSettings()
{
    tolvin::applyFineAdjustmentSettings (*this, fineAdjustmentModifier);
}

// A false argument is for a new path: the picture may differ even at the same size, so it
// repaints. With true, the call from refresh, it asks for no repaint.
void SpriteDial::reloadBackground (bool onlyIfSizeChanged)
{
    loadComponentImage (background, *this, backgroundImagePath, onlyIfSizeChanged);
    if (! onlyIfSizeChanged)
        repaint();
}

// The final false asks for frames at the component's pixel size; it is the argument for which
// SpriteImage passes "fastRendering".
void SpriteDial::reloadSheet (bool onlyIfSizeChanged)
{
    loadSpriteStrip (sheet, *this, imagePath, onlyIfSizeChanged, typeName, spriteOrientation, numSprites, false);
    if (! onlyIfSizeChanged)
        repaint();
}
} // namespace tolvin
