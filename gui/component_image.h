#pragma once

#include "foundation/project_resources.h"
#include "gui/orientation.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <limits>

namespace tolvin
{
/** A size in whole device pixels. */
struct PixelSize
{
    int width = 0;
    int height = 0;

    bool operator== (const PixelSize&) const = default;
};

/** One image a component shows, fetched at exactly the pixel size it
    occupies on the screen. It lives with its component; requests and
    arrivals happen on the message thread. */
struct ComponentImage
{
    /** The remembered size while there is no image. */
    static constexpr int noSize = std::numeric_limits<int>::max();

    /** The resources are borrowed and must outlive the record. */
    explicit ComponentImage (ProjectResources& projectResources) : resources (projectResources) {}

    /** Drops the image and forgets its size. */
    void release();

    /** The current image; null when there is none. */
    juce::Image image;
    /** The pixel size the current image was requested at; noSize each when there is none. */
    int width = noSize;
    int height = noSize;
    /** Where images are requested. */
    ProjectResources& resources;
    /** Requested whole-pixel size over the exact scaled size of the component,
        per axis; drawing widens its destination by them. */
    float correctionX = 1.0f;
    float correctionY = 1.0f;
    /** Counts requests and releases, so that only the latest one's arrival is taken. */
    std::uint64_t latestRequest = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (ComponentImage)
    JUCE_DECLARE_NON_COPYABLE (ComponentImage)
};

/** Run on the message thread when a requested image has arrived. */
using ImageLoadedCallback = std::function<void()>;

/** The smallest whole-pixel size that holds the component on the screen: its
    size times all its and its parents' transforms and, unless ignored, the
    scale of the display its window is on (1 without a window). Sets the
    image's correction scales when both exact sides are above 0. */
PixelSize computeImagePixelSize (ComponentImage& image, const juce::Component& component, bool ignoreDisplayScale);

/** Asks the resources for the path at that pixel size. An empty path or a
    size below 1 releases the image instead; with onlyIfSizeChanged an image
    already at that size is kept. On arrival, while both the component and
    the record live and no later request or release has superseded it, the
    image (or its absence) is taken and onLoaded runs, or without onLoaded
    the component is repainted. */
void requestComponentImage (ComponentImage& image, juce::Component& component, const juce::String& path, int pixelWidth,
                            int pixelHeight, bool onlyIfSizeChanged, ImageLoadedCallback onLoaded = {});

/** Requests the path at the component's pixel size, display scale included. */
void loadComponentImage (ComponentImage& image, juce::Component& component, const juce::String& path,
                         bool onlyIfSizeChanged, ImageLoadedCallback onLoaded = {});

/** The most frames a sprite strip may have: widgets clamp "numSprites" to it. */
inline constexpr int maxSpriteFrames = 1024;

/** Requests a strip of numSprites frames, each at the component's pixel
    size, side by side along the orientation; then, for a path and two or
    more frames, warns about sizes that scale badly. A strip larger than a
    JUCE image can be (sizes taken in 64 bits) is not requested: the image
    held is released and a warning on "lua" names the component. */
void loadSpriteStrip (ComponentImage& image, juce::Component& component, const juce::String& path,
                      bool onlyIfSizeChanged, const juce::String& typeName, Orientation orientation, int numSprites,
                      bool ignoreDisplayScale, ImageLoadedCallback onLoaded = {});

/** Warns on "lua" when the component has an area and its side along the
    orientation is not a multiple of 4, which leaves fractions of a pixel
    between frames at scales such as 125%. The component's identifier names it. */
void warnSpriteArtifacts (const juce::Component& component, const juce::String& typeName, Orientation orientation);

/** Frame index of a strip of the size: the strip's length along the
    orientation divided by numSprites (integer division, the pixels left over
    belonging to no frame; numSprites below 1 counts as 1). An index outside
    the strip gives an empty rectangle. */
juce::Rectangle<int> getSpriteFrameBounds (int stripWidth, int stripHeight, Orientation orientation, int numSprites,
                                           int index);

/** Draws the picture onto the destination (component coordinates) widened by
    the image's correction scales: one image pixel to one device pixel when
    that is what the context's scale makes of it, else stretched exactly onto
    the destination with normal resampling. */
void drawComponentImage (const ComponentImage& image, juce::Graphics& g, const juce::Image& picture,
                         juce::Rectangle<int> destination);

/** Draws frame index of the current image's strip onto the destination;
    nothing without an image. */
void drawSpriteFrame (const ComponentImage& image, juce::Graphics& g, juce::Rectangle<int> destination,
                      Orientation orientation, int numSprites, int index);
} // namespace tolvin
