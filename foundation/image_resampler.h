#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tolvin
{
/** The image resampled to exactly width by height (the aspect ratio is not
    kept), in the source's pixel format; an invalid image when the source is
    empty or its pixel format unknown. Any thread. */
juce::Image resampleImage (const juce::Image& source, int width, int height);
} // namespace tolvin
