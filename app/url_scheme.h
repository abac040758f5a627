#pragma once

#include <juce_core/juce_core.h>

namespace tolvin
{
/** The desktop entry's file name in the user's applications folder. */
inline constexpr const char* urlSchemeDesktopEntryName = "tolvin-vesk.desktop";

/** Registers the running executable as the user's handler of the URL scheme:
    writes the desktop entry into $XDG_DATA_HOME/applications (default
    ~/.local/share) and then, only when that succeeded, the association in
    $XDG_CONFIG_HOME/mimeapps.list (default ~/.config), keeping the file's other
    lines. Both files are replaced in one step. True when both were written. */
bool registerUrlScheme (const juce::String& scheme, const juce::String& programName);

/** As above for the given executable: false, writing nothing, when its path is
    empty, names a folder or nothing, or holds a line break. */
bool registerUrlScheme (const juce::String& scheme, const juce::String& programName, const juce::File& executable);
} // namespace tolvin
