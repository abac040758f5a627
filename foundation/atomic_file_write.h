#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tolvin
{
/** The failure text when the temporary sibling cannot be made or written. */
inline constexpr const char* temporaryFileFailedMessage = "Failed to create temporary file";
/** The failure text when the temporary sibling cannot take the target's place. */
inline constexpr const char* replaceFileFailedMessage = "Failed to replace file with temporary file";

/** Creates an empty, not yet existing file beside the target, named with a dot,
    the target's base name, "_temp" (plus 2, 3 … when taken) and its extension
    (".settings_temp.json" for "settings.json"). A name is taken when anything
    is there, a link included, so several writers each get a file of their own;
    a file or link there older than the program, which a killed writer left, is
    removed and its name taken. Makes the folder when missing. Returns an empty
    juce::File on failure (or when the first 100 names are all taken). */
juce::File createTemporarySibling (const juce::File& target);

/** Who may read a file written atomically. */
enum class FileAccess
{
    /** The target's permissions when it exists, else readable by everyone. */
    asTheTarget,
    /** Its owner alone (0600), whatever the target's permissions were: for
        files that hold what others must not read. */
    ownerOnly
};

/** Lets writeContent fill a new temporary sibling (it returns false on failure;
    the stream may seek), puts the file on the disk and then renames it over the
    target, so that readers see either the old file or the whole new one, never
    a part. No temporary file is left behind, whatever the outcome. */
juce::Result writeFileAtomically (const juce::File& target,
                                  const std::function<bool (juce::OutputStream&)>& writeContent,
                                  FileAccess access = FileAccess::asTheTarget);

/** Writes the text as UTF-8 (no byte order mark, line ends unchanged) through
    writeFileAtomically. */
juce::Result writeTextFileAtomically (const juce::File& target, const juce::String& text,
                                      FileAccess access = FileAccess::asTheTarget);

/** As writeTextFileAtomically, with everything left in the source from its
    position on. A source with nothing left fails ("Failed to create temporary file"). */
juce::Result writeStreamToFileAtomically (const juce::File& target, juce::InputStream& source);
} // namespace tolvin
