#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace tolvin
{
/** The ZIP archive of every file below the folder, at every depth and through
    symbolic links (a link back up the tree is not followed round again), each
    deflated at level 8 under its path relative to the folder. A file that
    cannot be read is left out and its name logged on "cloud"; a missing folder
    gives an archive without entries. Empty when the files hold more than
    maximumBytes together. Reads the files: call it from a pool thread. */
std::optional<juce::MemoryBlock> packLogArchive (const juce::File& folder, std::int64_t maximumBytes);
} // namespace tolvin
