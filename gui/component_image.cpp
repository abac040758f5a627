/*
 * Fetches pictures at the pixel size a component covers on the screen and draws them unfiltered
 * where the scale allows. Loading first computes that size, which also stores the correction
 * factors in the record, then asks the resources and returns; the picture arrives later through a
 * callback. Drawing only reads the record, so the size computation must have run for the current
 * bounds and scale before the corrections fit. A request counter in the record decides which
 * arrival counts. Sprite strips take the same path, with the size multiplied by the number of
 * frames.
 */
#include "gui/component_image.h"

#include "foundation/logging.h"

#include <algorithm>
#include <cmath>

namespace tolvin
{
namespace
{
    // How far a transform may be from a whole-pixel blit and still be drawn as one.
    constexpr float oneToOneTolerance = 0.002f;

    // A frame side that is a multiple of this stays whole at scales in steps of 25%.
    constexpr int spriteSideMultiple = 4;

    /** The scale of the display that holds the component's window; 1 without one. */
    double getDisplayScale (const juce::Component& component)
    {
        auto* peer = component.getPeer();
        if (peer == nullptr)
            return 1.0;
        // The window's bounds choose the display, not the component's, so components in one window
        // agree on the scale even when it straddles two displays.
        const auto* display =
            juce::Desktop::getInstance().getDisplays().getDisplayForRect (peer->getComponent().getScreenBounds());
        return display != nullptr ? display->scale : 1.0;
    }

    /** Whether JUCE cannot make an ARGB image of the size: it addresses an
        image's bytes with ints, so 4 bytes a pixel must stay within their range. */
    bool isBeyondImageLimit (std::int64_t width, std::int64_t height)
    {
        constexpr std::int64_t bytesPerPixel = 4;
        constexpr std::int64_t maxBytes = std::numeric_limits<int>::max();
        // Each side is tested before the product, so the multiplication sees factors of at most
        // 536870911 and stays within 64 bits. For example, 8192 by 65536 is 536870912 pixels, one
        // too many.
        return width > maxBytes / bytesPerPixel || height > maxBytes / bytesPerPixel
               || width * height > maxBytes / bytesPerPixel;
    }

    bool isOneToOne (const juce::AffineTransform& t)
    {
        // The off-diagonal terms rule out rotation and shear, the diagonal ones any real scaling.
        // The translation is not tested.
        return std::abs (t.mat01) < oneToOneTolerance && std::abs (t.mat10) < oneToOneTolerance
               && std::abs (t.mat00 - 1.0f) < oneToOneTolerance && std::abs (t.mat11 - 1.0f) < oneToOneTolerance;
    }
} // namespace

void ComponentImage::release()
{
    // Leaves latestRequest alone: a caller that must also discard a pending load raises it first,
    // as requestComponentImage does. With noSize stored, the next request loads even under
    // onlyIfSizeChanged.
    image = {};
    width = noSize;
    height = noSize;
}

PixelSize computeImagePixelSize (ComponentImage& image, const juce::Component& component, bool ignoreDisplayScale)
{
    const auto displayScale = ignoreDisplayScale ? 1.0 : getDisplayScale (component);
    const auto scale = juce::Component::getApproximateScaleFactorForComponent (&component) * displayScale;
    const auto exactWidth = component.getWidth() * scale;
    const auto exactHeight = component.getHeight() * scale;
    // Rounded up so that the picture covers the last, partly filled pixel: a width of 101 at scale
    // 1.25 is exactly 126.25 pixels and gives 127, with a correction of 127 / 126.25, about 1.006.
    const PixelSize size { static_cast<int> (std::ceil (exactWidth)), static_cast<int> (std::ceil (exactHeight)) };

    // A side of zero would make the division meaningless, so the earlier corrections are kept.
    if (exactWidth > 0.0 && exactHeight > 0.0)
    {
        image.correctionX = static_cast<float> (size.width / exactWidth);
        image.correctionY = static_cast<float> (size.height / exactHeight);
    }
    return size;
}

void requestComponentImage (ComponentImage& image, juce::Component& component, const juce::String& path, int pixelWidth,
                            int pixelHeight, bool onlyIfSizeChanged, ImageLoadedCallback onLoaded)
{
    if (path.isEmpty() || pixelWidth < 1 || pixelHeight < 1)
    {
        // Raising the counter makes a load still under way arrive as outdated, so it cannot bring
        // back the picture released here. Neither onLoaded nor a repaint follows.
        ++image.latestRequest;
        image.release();
        return;
    }
    // Only sizes are compared, not paths: a caller whose path has changed must pass false, or the
    // old picture stays.
    if (onlyIfSizeChanged && image.width == pixelWidth && image.height == pixelHeight)
        return;

    // A slower, older load must not overwrite what a later request or release decided.
    const auto request = ++image.latestRequest;

    // The request keeps neither the record nor the component alive, so the callback holds weak
    // references and checks both before touching them.
    image.resources.getImageAsync ({ { path, {} }, &component, pixelWidth, pixelHeight },
                                   [target = juce::WeakReference<ComponentImage> (&image),
                                    owner = juce::WeakReference<juce::Component> (&component), request, pixelWidth,
                                    pixelHeight,
                                    onLoaded = std::move (onLoaded)] (std::optional<ResampledImageData> delivered)
                                   {
                                       auto* live = target.get();
                                       if (live == nullptr || owner == nullptr || live->latestRequest != request)
                                           return;

                                       if (delivered)
                                       {
                                           // The requested size is stored rather than the
                                           // picture's own, because later requests are compared
                                           // with it.
                                           live->image = std::move (delivered->image);
                                           live->width = pixelWidth;
                                           live->height = pixelHeight;
                                       }
                                       else
                                       {
                                           // A failed load also resets the size, so the next
                                           // request tries again.
                                           live->release();
                                       }

                                       // Runs after a failed load too, so onLoaded must cope with
                                       // a null image.
                                       if (onLoaded)
                                           onLoaded();
                                       else
                                           owner->repaint();
                                   });
}

void loadComponentImage (ComponentImage& image, juce::Component& component, const juce::String& path,
                         bool onlyIfSizeChanged, ImageLoadedCallback onLoaded)
{
    // Refreshes the corrections even when the request below finds the size unchanged.
    const auto size = computeImagePixelSize (image, component, false);
    requestComponentImage (image, component, path, size.width, size.height, onlyIfSizeChanged, std::move (onLoaded));
}

void loadSpriteStrip (ComponentImage& image, juce::Component& component, const juce::String& path,
                      bool onlyIfSizeChanged, const juce::String& typeName, Orientation orientation, int numSprites,
                      bool ignoreDisplayScale, ImageLoadedCallback onLoaded)
{
    const auto frame = computeImagePixelSize (image, component, ignoreDisplayScale);
    const auto horizontal = orientation == Orientation::horizontal;
    // Held in 64 bits so that the products below cannot wrap. A frame of 40 by 30 with 3
    // horizontal sprites gives a strip of 120 by 30.
    const auto frames = static_cast<std::int64_t> (std::max (1, numSprites));
    const auto stripWidth = horizontal ? frame.width * frames : static_cast<std::int64_t> (frame.width);
    const auto stripHeight = horizontal ? static_cast<std::int64_t> (frame.height) : frame.height * frames;

    // Must come before the casts to int below, which rely on both sides being within the limit.
    if (isBeyondImageLimit (stripWidth, stripHeight))
    {
        luaWarning ("{} '{}' needs a sprite strip of {} by {} pixels, more than an image can hold; it is not "
                    "loaded.\nhint: Use fewer sprites or a smaller object.",
                    typeName, component.getComponentID(), stripWidth, stripHeight);
        // A request without a size releases the image held.
        requestComponentImage (image, component, path, 0, 0, false);
    }
    else
    {
        requestComponentImage (image, component, path, static_cast<int> (stripWidth), static_cast<int> (stripHeight),
                               onlyIfSizeChanged, std::move (onLoaded));
    }

    if (path.isNotEmpty() && numSprites >= 2)
        warnSpriteArtifacts (component, typeName, orientation);
}

void warnSpriteArtifacts (const juce::Component& component, const juce::String& typeName, Orientation orientation)
{
    if (component.getWidth() == 0 || component.getHeight() == 0)
        return;

    const auto horizontal = orientation == Orientation::horizontal;
    const auto side = horizontal ? component.getWidth() : component.getHeight();
    // At 125% a side of 50 becomes 62.5 pixels, while one of 52 becomes exactly 65.
    if (side % spriteSideMultiple == 0)
        return;

    luaWarning ("{} '{}' may have sprite artifacts when scaled.\nhint: To avoid artifacts at unusual scaling factors "
                "(e.g. 125% or 175%) make sure the object's {} is divisible by 4. Currently: {}.",
                typeName, component.getComponentID(), horizontal ? "width" : "height", side);
}

juce::Rectangle<int> getSpriteFrameBounds (int stripWidth, int stripHeight, Orientation orientation, int numSprites,
                                           int index)
{
    const auto count = std::max (1, numSprites);
    const auto horizontal = orientation == Orientation::horizontal;
    const auto length = horizontal ? stripWidth : stripHeight;
    const auto side = length / count;
    // Taken in 64 bits: a large index times a long strip overflows an int and could wrap back into the strip.
    const auto start = static_cast<std::int64_t> (index) * side;
    // A strip of 120 pixels with 3 frames has sides of 40: index 2 starts at 80, while index 3
    // starts at 120 and gives the empty rectangle. A strip of length 0 ends here too.
    if (index < 0 || start >= length)
        return {};

    const auto offset = static_cast<int> (start);
    if (horizontal)
        return { offset, 0, side, stripHeight };
    return { 0, offset, stripWidth, side };
}

void drawComponentImage (const ComponentImage& image, juce::Graphics& g, const juce::Image& picture,
                         juce::Rectangle<int> destination)
{
    if (! picture.isValid())
        return;

    // Undoes the rounding up of the requested size: a destination 101 wide with a 127 pixel
    // picture made at scale 1.25 is widened to 101.6, which covers exactly 127 device pixels.
    const auto widened = destination.toFloat().withSize (destination.getWidth() * image.correctionX,
                                                         destination.getHeight() * image.correctionY);
    const auto toWidened = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                               .getTransformToFit (picture.getBounds().toFloat(), widened);
    const auto physicalScale = g.getInternalContext().getPhysicalPixelScaleFactor();

    // In that example toWidened scales by 101.6 / 127 = 0.8, and 0.8 times 1.25 is 1. A context at
    // another scale fails the test and takes the filtered path below.
    if (isOneToOne (toWidened.scaled (physicalScale)))
    {
        if (g.isClipEmpty())
            return;
        // A transform this close to a whole-pixel translation is drawn as a blit
        // at the lowest quality, so no pixel is filtered.
        const juce::Graphics::ScopedSaveState state (g);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed (picture, toWidened);
        return;
    }

    // The saved state gives the caller back its own resampling quality.
    const juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    g.drawImage (picture, destination.toFloat());
}

void drawSpriteFrame (const ComponentImage& image, juce::Graphics& g, juce::Rectangle<int> destination,
                      Orientation orientation, int numSprites, int index)
{
    if (! image.image.isValid())
        return;
    const auto frame =
        getSpriteFrameBounds (image.image.getWidth(), image.image.getHeight(), orientation, numSprites, index);
    // The clipped image shares the strip's pixels instead of copying them. An empty frame gives a
    // null image, which drawComponentImage skips.
    drawComponentImage (image, g, image.image.getClippedImage (frame), destination);
}
} // namespace tolvin
