#pragma once

#include <juce_core/juce_core.h>

namespace tolvin
{
/** The failure text when the temporary sibling cannot be made or written. */
inline constexpr const char* temporaryFileFailedMessage = "Failed to create temporary file";
/** The failure text when the temporary sibling cannot take the target's place. */
inline constexpr const char* replaceFileFailedMessage = "Failed to replace file with temporary file";

/** Creates an empty, not yet existing file beside the target, named with a dot,
    the target's base name, "_temp" (plus a number when taken) and its extension
    (".settings_temp.json" for "settings.json"). Makes the folder when missing.
    Returns an empty juce::File on failure. */
juce::File createTemporarySibling (const juce::File& target);

/** Writes the text as UTF-8 (no byte order mark, line ends unchanged) so that
    readers see either the old file or the whole new one, never a part: it goes
    to a temporary sibling, reaches the disk, and is then renamed over the target.
    No temporary file is left behind, whatever the outcome. */
juce::Result writeTextFileAtomically (const juce::File& target, const juce::String& text);

/** As writeTextFileAtomically, with everything left in the source from its
    position on. A source with nothing left fails ("Failed to create temporary file"). */
juce::Result writeStreamToFileAtomically (const juce::File& target, juce::InputStream& source);
} // namespace tolvin
