/*
 * Plays a sprite strip by counting in the node: the timer works out the next frame and writes it
 * into "value", and the property pass brings it back to the member that paint and the hit test
 * use. The number of frames governs the rest, giving "value" its upper bound and "framesPerSecond"
 * its default. It therefore has to be read before both.
 */
#include "gui/sprite_image.h"

#include "foundation/identifiers.h"
#include "gui/image_hit_tests.h"
#include "gui/own_property_write.h"

#include <algorithm>
#include <cmath>

namespace tolvin
{
namespace
{
    namespace defaults
    {
        const juce::String image;
        constexpr Orientation spriteOrientation = Orientation::vertical;
        constexpr int numSprites = 1;
        constexpr int value = 0;
        constexpr bool animated = false;
        constexpr bool fastRendering = false;
    } // namespace defaults

    const juce::String typeName { "SpriteImage" };
    // Rates this close to 0 leave the animation stopped.
    constexpr double stillRate = 0.00001;
} // namespace

SpriteImage::SpriteImage (const DataTree& node, ProjectResources& resources)
    : GUIComponent (node), sheet (resources), spriteProperties (node, *this)
{
    // Scripts read both, so the node always holds them.
    if (! node.hasProperty (ids::numSprites))
        spriteProperties.setProperty (ids::numSprites, numSprites);
    if (! node.hasProperty (ids::framesPerSecond))
        spriteProperties.setProperty (ids::framesPerSecond, static_cast<double> (numSprites));

    // Loads the strip for the bounds the widget already has; the timer is started only after that.
    numSpritesChanged();
    updateTimer();
}

// Stops the steps while the members that timerCallback uses still exist.
SpriteImage::~SpriteImage()
{
    stopTimer();
}

// Built anew for each use, since its upper bound belongs to this widget: 8 frames allow 0 to 7.
PropGroup<SpriteImage>::RangedProp<int> SpriteImage::valueProp() const
{
    return { ids::value, 0, std::max (numSprites - 1, 0), &defaults::value,
             [] (SpriteImage& sprite) { sprite.repaint(); } };
}

void SpriteImage::applyProperties()
{
    using Group = PropGroup<SpriteImage>;
    const auto timerChange = [] (SpriteImage& sprite) { sprite.updateTimer(); };
    static const Group::Prop<juce::String> imageProp { ids::image, &defaults::image,
                                                       [] (SpriteImage& sprite) { sprite.reloadSheet (false); } };
    static const Group::Prop<Orientation> spriteOrientationProp { ids::spriteOrientation, &defaults::spriteOrientation,
                                                                  [] (SpriteImage& sprite) { sprite.repaint(); } };
    static const Group::RangedProp<int> numSpritesProp { ids::numSprites, 1, maxSpriteFrames, &defaults::numSprites,
                                                         [] (SpriteImage& sprite) { sprite.numSpritesChanged(); } };
    static const Group::Prop<bool> animatedProp { ids::animated, &defaults::animated, timerChange };
    static const Group::Prop<bool> fastRenderingProp { ids::fastRendering, &defaults::fastRendering };

    spriteProperties.apply (imagePath, imageProp);
    spriteProperties.apply (spriteOrientation, spriteOrientationProp);
    spriteProperties.apply (numSprites, numSpritesProp);
    spriteProperties.apply (value, valueProp());

    // Without a rate of its own the strip plays once a second.
    const auto framesPerSecondDefault = static_cast<double> (numSprites);
    // A temporary, because its default is a local variable; a static description would keep
    // pointing at it after this pass had ended.
    spriteProperties.apply (framesPerSecond,
                            Group::Prop<double> { ids::framesPerSecond, &framesPerSecondDefault, timerChange });
    spriteProperties.apply (animated, animatedProp);
    spriteProperties.apply (fastRendering, fastRenderingProp);
}

// Going from 10 frames to 4 lowers the upper bound from 9 to 3, so a "value" of 7 has to be read
// again against the new range.
void SpriteImage::numSpritesChanged()
{
    // The range of "value" follows the number of frames.
    spriteProperties.applyPropertyChange (value, valueProp(), ids::value);
    // With true this asks for no repaint, hence the separate call after it.
    reloadSheet (true);
    repaint();
}

void SpriteImage::paint (juce::Graphics& g)
{
    drawSpriteFrame (sheet, g, getLocalBounds(), spriteOrientation, numSprites, value);
}

void SpriteImage::resized()
{
    refresh();
}

void SpriteImage::refresh()
{
    reloadSheet (true);
}

bool SpriteImage::naturalHitTest (int x, int y, int expandX, int expandY)
{
    return hitTestSpriteFrame (sheet, x, y, expandX, expandY, getLocalBounds(), spriteOrientation, numSprites, value);
}

void SpriteImage::timerCallback()
{
    const auto last = numSprites - 1;
    // With 4 frames, 3 is followed by 0 going forwards and 0 by 3 going backwards. A single frame
    // stays at 0 either way.
    const auto next = framesPerSecond > 0.0 ? (value >= last ? 0 : value + 1) : (value < 1 ? last : value - 1);
    writeOwnProperty (spriteProperties, ids::value, next);
}

void SpriteImage::reloadSheet (bool onlyIfSizeChanged)
{
    loadSpriteStrip (sheet, *this, imagePath, onlyIfSizeChanged, typeName, spriteOrientation, numSprites,
                     fastRendering);
    if (! onlyIfSizeChanged)
        repaint();
}

void SpriteImage::updateTimer()
{
    // The sign only sets the direction, which timerCallback reads for itself. A rate of 24 gives
    // 41.67 and so an interval of 42 ms. From 2000 upwards the result rounds to 0, which
    // juce::Timer raises to 1 ms.
    const auto rate = std::abs (framesPerSecond);
    // Besides avoiding a division by 0, the threshold keeps the interval below 100000000 ms, which
    // fits an int.
    if (! animated || rate <= stillRate)
    {
        stopTimer();
        return;
    }
    // nearbyint rounds halves to even in the default rounding mode.
    startTimer (static_cast<int> (std::nearbyint (1000.0 / rate)));
}
} // namespace tolvin
