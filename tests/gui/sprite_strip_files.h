#pragma once

#include "gui/orientation.h"
#include "tests/gui/image_folder_resources.h"
#include "tests/support/message_thread.h"

#include <juce_graphics/juce_graphics.h>

#include <chrono>
#include <set>

namespace tolvin::test
{
/** The opaque colour by which a strip written by writeSpriteStrip marks frame index. */
inline juce::Colour frameColour (int index)
{
    return juce::Colour (static_cast<juce::uint8> (10 * (index + 1)), 0, 0);
}

/** The frame whose colour the component shows at the point, -1 for a transparent pixel. */
inline int frameShownAt (juce::Component& component, int x, int y)
{
    const auto pixel = component.createComponentSnapshot (component.getLocalBounds()).getPixelAt (x, y);
    return pixel.getAlpha() == 0 ? -1 : pixel.getRed() / 10 - 1;
}

/** Writes a PNG strip of frames of frameWidth by frameHeight along the
    orientation, frame i filled with frameColour (i) on its left half (on all
    of it unless halfOpaque), transparent where not filled and for the frames
    in transparentFrames. */
inline void writeSpriteStrip (ImageFolderResources& files, const juce::String& name, int frames, int frameWidth,
                              int frameHeight, Orientation orientation, bool halfOpaque = false,
                              const std::set<int>& transparentFrames = {})
{
    const auto horizontal = orientation == Orientation::horizontal;
    juce::Image strip (juce::Image::ARGB, horizontal ? frameWidth * frames : frameWidth,
                       horizontal ? frameHeight : frameHeight * frames, true);
    for (int i = 0; i < frames; ++i)
    {
        if (transparentFrames.count (i) != 0)
            continue;
        const juce::Rectangle<int> frame (horizontal ? i * frameWidth : 0, horizontal ? 0 : i * frameHeight,
                                          halfOpaque ? frameWidth / 2 : frameWidth, frameHeight);
        strip.clear (frame, frameColour (i));
    }
    juce::FileOutputStream out (files.folder / name);
    juce::PNGImageFormat().writeImageToStream (strip, out);
}

/** Waits until no image request of the resources is under way and the arrivals are taken. */
inline bool settleImages (ImageFolderResources& files)
{
    const auto done = pumpMessagesUntil ([&] { return files.resources.getNumPendingImageRequests() == 0; });
    pumpMessagesFor (std::chrono::milliseconds (50));
    return done;
}
} // namespace tolvin::test
