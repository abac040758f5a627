#pragma once

#include <juce_core/juce_core.h>

namespace tolvin
{
/** Puts the closed, fully written temporary file in the target's place in one
    step, keeping the target's permissions when it exists; the temporary file is
    consumed. Readers see the old target or the new one, never neither. */
bool replaceFileWithTemporary (const juce::File& temporary, const juce::File& target);
} // namespace tolvin
