#pragma once

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

namespace tolvin::test
{
/** Where Debian's fonts-dejavu-core puts DejaVu Sans. */
inline constexpr const char* dejaVuSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/** DejaVu Sans (Debian's fonts-dejavu-core), the same on every machine, loaded
    from its file afresh for each use, so that no typeface outlives JUCE. */
inline juce::Typeface::Ptr loadDejaVuSans()
{
    juce::MemoryBlock data;
    const bool loaded = juce::File (dejaVuSansPath).loadFileAsData (data);
    EXPECT_TRUE (loaded) << "install fonts-dejavu-core";
    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}
} // namespace tolvin::test
