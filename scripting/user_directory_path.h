#pragma once

#include <juce_core/juce_core.h>

namespace tolvin
{
/** The file that a script means by path: relative to the user directory, with its
    ".." steps resolved in the text; an absolute path is taken unchanged. */
juce::File resolveUserPath (const juce::File& userDirectory, const juce::String& path);

/** Whether the file lies strictly below the user directory by their real paths
    (every link of the existing part resolved), so that a link inside that leads
    out is outside whether or not its target exists. The user directory itself is
    outside, and an empty user directory has nothing inside. */
bool liesInsideUserDirectory (const juce::File& file, const juce::File& userDirectory);
} // namespace tolvin
