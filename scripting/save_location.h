#pragma once

#include "scripting/media_file_result.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace tolvin
{
/** Checks that a script may save to path (resolved as resolveUserPath does) and
    makes the folders it needs: nothing when it may, else the failure to hand back
    to the script, already logged on "lua". The path must be non-empty and lie
    inside a non-empty user directory by real paths. No file is left behind, so
    that a later "already exists" test sees the disk as the script left it.
    Message thread only. */
std::optional<MediaFileResult> checkSaveLocation (const juce::String& path, const juce::File& userDirectory);
} // namespace tolvin
