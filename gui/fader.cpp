/*
 * Keeps three things in step: the properties of the fader's node, the JUCE slider and the child
 * that shows the thumb. A change in the node comes through applyProperties, whose callbacks pass
 * the new members on to the slider, the layout or the images; a change made in the slider comes
 * through valueChanged, which writes it to the node. Orientation and thumb size give the travel,
 * the travel places the thumb and is the default drag distance, and the thumb's bounds are the
 * size its image is loaded for. A step that uses one of these has to run after the step that sets
 * it.
 */
#include "gui/fader.h"

#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "gui/image_hit_tests.h"
#include "gui/normalised_slider.h"
#include "gui/own_property_write.h"
#include "gui/widget_lua_callbacks.h"

#include <cmath>
#include <utility>

namespace tolvin
{
namespace
{
    namespace defaults
    {
        constexpr double value = 1.0;
        constexpr Orientation dragOrientation = Orientation::vertical;
        const juce::String image;
        constexpr bool scrollWheelEnabled = true;
        const juce::ModifierKeys fineAdjustmentModifier { juce::ModifierKeys::shiftModifier };
    } // namespace defaults

    constexpr int minDragDistance = 1;
    constexpr int maxDragDistance = 10000;
    // The strip that takes clicks without images: this many pixels plus twice the tolerance, across the track.
    constexpr int bareTrackWidth = 12;

    // The test along one axis of a fader without images: a centred strip of s + 1 pixels, s = 2 * tolerance + 12.
    bool withinCentredStrip (int position, int length, int tolerance)
    {
        // With a length of 40 and no tolerance the strip is 12 and starts at 14, so positions 14
        // to 26 hit, both ends included. With a length of 10 it starts at -1 and covers the whole
        // width.
        const auto strip = 2 * tolerance + bareTrackWidth;
        const auto start = (length - strip) / 2;
        return position >= start && position < start + strip + 1;
    }
} // namespace

// The property group is the last member of the class, so the images, the thumb and the plain
// members are constructed before it is handed the fader. The body then works with the values the
// group has read.
Fader::Fader (const DataTree& node, ProjectResources& resources)
    : GUIComponent (node, juce::Slider::LinearVertical, juce::Slider::NoTextBox), background (resources),
      thumbImage (resources), faderProperties (node, *this)
{
    prepareNormalisedSlider (*this);
    // Silently: the slider follows the node here, and a default must not be written into it.
    setValue (value, juce::dontSendNotification);
    applyFineAdjustmentSettings();
    applyDoubleClickSettings();
    applySliderStyle();
    setScrollWheelEnabled (scrollWheelEnabled);

    thumb.setImagePlacement (juce::RectanglePlacement::centred);
    thumb.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (thumb);

    // The bounds came with the template, before this fader could hear of them.
    resized();
}

Fader::~Fader() = default;

PropGroup<Fader>::RangedProp<int> Fader::dragDistanceProp() const
{
    // The default is a pointer to this fader's own travel, so the prop is built on each call and
    // cannot be a shared static.
    return { ids::dragDistance, minDragDistance, maxDragDistance, &travel,
             [] (Fader& fader) { fader.updateDragDistance(); } };
}

void Fader::applyProperties()
{
    using Group = PropGroup<Fader>;
    // The static props serve every fader: their callbacks capture nothing and get the fader as an
    // argument, and their defaults are constants.
    static const Group::RangedProp<double> valueProp { ids::value, 0.0, 1.0, &defaults::value,
                                                       [] (Fader& fader) { fader.valueApplied(); } };
    static const Group::Prop<Orientation> dragOrientationProp { ids::dragOrientation, &defaults::dragOrientation,
                                                                [] (Fader& fader)
                                                                {
                                                                    // The travel must be that of the new axis before the
                                                                    // drag distance follows it. A fader of 40 by 200
                                                                    // with a thumb of 20 by 30 goes from a travel of 170
                                                                    // (vertical) to 20 (horizontal).
                                                                    fader.applySliderStyle();
                                                                    fader.layOut();
                                                                    fader.updateDragDistance();
                                                                } };
    static const Group::Prop<juce::String> backgroundImageProp { ids::backgroundImage, &defaults::image,
                                                                 [] (Fader& fader)
                                                                 { fader.reloadBackground (false); } };
    static const Group::Prop<juce::String> thumbImageProp { ids::thumbImage, &defaults::image,
                                                            [] (Fader& fader) { fader.reloadThumb (false); } };
    static const Group::Prop<bool> scrollWheelEnabledProp { ids::scrollWheelEnabled, &defaults::scrollWheelEnabled,
                                                            [] (Fader& fader) {
                                                                fader.setScrollWheelEnabled (fader.scrollWheelEnabled);
                                                            } };
    static const Group::Prop<juce::ModifierKeys> fineAdjustmentModifierProp { ids::fineAdjustmentModifier,
                                                                              &defaults::fineAdjustmentModifier,
                                                                              [] (Fader& fader)
                                                                              {
                                                                                  fader.applyFineAdjustmentSettings();
                                                                                  // The double-click settings take the modifier too,
                                                                                  // since it decides whether an alt-click resets the
                                                                                  // fader.
                                                                                  fader.applyDoubleClickSettings();
                                                                              } };

    // The defaults that follow the fader's state are taken afresh on every pass.
    const auto thumbResized = [] (Fader& fader)
    {
        // The layout goes first, because the image is loaded for the bounds it gives the thumb.
        fader.layOut();
        fader.reloadThumb (true);
    };
    // Without a size of its own the thumb is as large as the fader. A vertical fader 200 high with
    // no "thumbHeight" so has a travel of 0, which layOut treats as invalid.
    const int width = getWidth();
    const int height = getHeight();
    const Group::RangedProp<double> doubleClickReturnValueProp { ids::doubleClickReturnValue, 0.0, 1.0, &value,
                                                                 [] (Fader& fader)
                                                                 { fader.applyDoubleClickSettings(); } };
    const Group::Prop<int> thumbWidthProp { ids::thumbWidth, &width, thumbResized };
    const Group::Prop<int> thumbHeightProp { ids::thumbHeight, &height, thumbResized };

    // The order matters: doubleClickReturnValue falls back to value, and dragDistance to the
    // travel, which depends on the orientation and the thumb size read before it.
    faderProperties.apply (value, valueProp);
    faderProperties.apply (doubleClickReturnValue, doubleClickReturnValueProp);
    faderProperties.apply (dragOrientation, dragOrientationProp);
    faderProperties.apply (thumbWidth, thumbWidthProp);
    faderProperties.apply (thumbHeight, thumbHeightProp);
    faderProperties.apply (dragDistance, dragDistanceProp());
    faderProperties.apply (backgroundImagePath, backgroundImageProp);
    faderProperties.apply (thumbImagePath, thumbImageProp);
    faderProperties.apply (scrollWheelEnabled, scrollWheelEnabledProp);
    faderProperties.apply (fineAdjustmentModifier, fineAdjustmentModifierProp);
}

void Fader::valueApplied()
{
    // The notification is synchronous, so valueChanged has moved the thumb when this returns. JUCE
    // sends none if the slider already holds the value, which ends the round trip of a value that
    // valueChanged wrote to the node.
    setValue (value, juce::sendNotificationSync);
}

void Fader::paint (juce::Graphics& g)
{
    if (! background.image.isValid() && ! thumbImage.image.isValid())
    {
        juce::Slider::paint (g);
        return;
    }
    // The thumb is not drawn here: its child component paints itself afterwards, on top of the
    // background.
    drawComponentImage (background, g, background.image, getLocalBounds());
}

void Fader::resized()
{
    // Has to come first: it sets the travel that updateDragDistance reads and the thumb bounds
    // that refresh loads the image for.
    layOut();
    updateDragDistance();
    refresh();
    juce::Slider::resized();
}

void Fader::refresh()
{
    reloadBackground (true);
    reloadThumb (true);
}

void Fader::valueChanged()
{
    // The write precedes the move, because positionThumb reads the value member and not the
    // slider's value.
    writeOwnProperty (faderProperties, ids::value, getValue());
    positionThumb();
}

double Fader::snapValue (double attemptedValue, DragMode)
{
    return callLuaSnap (*this, attemptedValue).value_or (attemptedValue);
}

bool Fader::naturalHitTest (int x, int y, int expandX, int expandY)
{
    const auto vertical = isVertical();
    if (thumbImage.image.isValid())
    {
        // Only the position across the track counts; the one along it is replaced by the middle of
        // the thumb. With a vertical fader and a thumb of 20 by 30 at x = 0, the points (5, 10)
        // and (5, 180) both test the image at (5, 15).
        const auto bounds = thumb.getBounds();
        if (vertical)
            return x >= bounds.getX() && x < bounds.getRight()
                   && hitTestSpriteFrame (thumbImage, x - bounds.getX(), thumbHeight / 2, expandX, expandY,
                                          thumb.getLocalBounds(), Orientation::horizontal, 1, 0);
        return y >= bounds.getY() && y < bounds.getBottom()
               && hitTestSpriteFrame (thumbImage, thumbWidth / 2, y - bounds.getY(), expandX, expandY,
                                      thumb.getLocalBounds(), Orientation::horizontal, 1, 0);
    }

    if (background.image.isValid())
        return hitTestSpriteFrame (background, x, y, expandX, expandY, getLocalBounds(), Orientation::horizontal, 1, 0);

    // The tolerance widens the strip across the track only; along it the point must lie within the
    // fader.
    if (vertical)
        return withinCentredStrip (x, getWidth(), expandX) && y >= 0 && y < getHeight();
    return withinCentredStrip (y, getHeight(), expandY) && x >= 0 && x < getWidth();
}

void Fader::layOut()
{
    travel = isVertical() ? getHeight() - thumbHeight : getWidth() - thumbWidth;
    positionThumb();

    // Reported once for each new invalid travel: the slider lays itself out again on many of its settings.
    const auto previousTravel = std::exchange (reportedTravel, travel);
    // A travel of -10 is reported by the first layout that finds it and not by the next one. A
    // change to -5, or a return to -10 after a valid travel, is reported again.
    if (travel <= 0 && travel != previousTravel && ! isPlacedByGrid())
        luaError ("Fader '{}' has invalid drag range! Along the fader orientation, the thumb size must be smaller "
                  "than the fader size.",
                  getComponentID());
}

void Fader::positionThumb()
{
    // std::round takes halves away from zero.
    const auto along = [this] (double proportion) { return static_cast<int> (std::round (travel * proportion)); };
    // A vertical thumb is at the top for value 1, hence the reversed proportion. With a travel of
    // 170 and a value of 0.25, 127.5 gives y = 128, while a horizontal thumb gets 42.5 and so x =
    // 43.
    if (isVertical())
        thumb.setBounds (0, along (1.0 - value), thumbWidth, thumbHeight);
    else
        thumb.setBounds (along (value), 0, thumbWidth, thumbHeight);
}

void Fader::updateDragDistance()
{
    // JUCE needs a positive drag distance, so a thumb without room to move leaves the last one in
    // force.
    if (travel <= 0)
        return;

    // Applied alone, so that without the property the drag distance follows the travel.
    faderProperties.applyPropertyChange (dragDistance, dragDistanceProp(), ids::dragDistance);
    // The pixels of mouse movement that cover the whole range: at 170, a drag of 85 pixels changes
    // the value by 0.5.
    setMouseDragSensitivity (dragDistance);
}

void Fader::applySliderStyle()
{
    setSliderStyle (isVertical() ? juce::Slider::LinearVertical : juce::Slider::LinearHorizontal);
}

void Fader::applyDoubleClickSettings()
{
    // The namespace is needed because this member hides the free function of the same name.
    tolvin::applyDoubleClickSettings (*this, doubleClickReturnValue, fineAdjustmentModifier);
}

void Fader::applyFineAdjustmentSettings()
{
    tolvin::applyFineAdjustmentSettings (*this, fineAdjustmentModifier);
}

void Fader::reloadBackground (bool onlyIfSizeChanged)
{
    loadComponentImage (background, *this, backgroundImagePath, onlyIfSizeChanged);
    // After a new path the size may be unchanged, so the repaint has to be asked for; on a resize
    // JUCE repaints by itself.
    if (! onlyIfSizeChanged)
        repaint();
}

void Fader::reloadThumb (bool onlyIfSizeChanged)
{
    loadComponentImage (thumbImage, thumb, thumbImagePath, onlyIfSizeChanged, [this] { showThumbImage(); });
    // Also handed over as the callback above; a second run with the same image returns at once.
    showThumbImage();
}

void Fader::showThumbImage()
{
    // JUCE images compare by the pixel data they share and not by content, so the test is cheap.
    if (thumb.getImage() == thumbImage.image)
        return;
    thumb.setImage (thumbImage.image);
    // Whether a thumb image is held decides the fader's own look.
    repaint();
}

bool Fader::isVertical() const noexcept
{
    // Any value other than horizontal counts as vertical, for the style, the layout and the hit
    // test alike.
    return dragOrientation != Orientation::horizontal;
}
} // namespace tolvin
