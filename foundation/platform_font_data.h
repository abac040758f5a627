#pragma once

#include <juce_core/juce_core.h>

namespace tolvin
{
/** Whether the platform's font engine reads a font face from the font-file
    data. JUCE's Linux typeface creation from memory crashes on data that
    FreeType rejects, so callers ask this first. Any thread. */
bool isDecodableFontData (const juce::MemoryBlock& data);
} // namespace tolvin
