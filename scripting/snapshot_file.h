#pragma once

#include "scripting/media_file_result.h"

#include <juce_core/juce_core.h>

namespace tolvin
{
/** The extension that stores a snapshot packed in the meta file container (exact case). */
inline constexpr const char* packedSnapshotExtension = ".zsf";

/** Writes a snapshot text to target: the whole content is made first, then put in
    place atomically, so that any failure leaves an old file as it was. Missing
    folders are made; an existing target is replaced only with overwrite. A
    failure is logged at error level on "lua" and returned. Message thread only. */
MediaFileResult writeSnapshotFile (const juce::String& text, const juce::File& target, bool overwrite);

/** Writes the content of a snapshot file to stream: the text's UTF-8 bytes, or for
    a target whose extension is exactly ".zsf" the text packed in the meta file
    container (compressed and scrambled, under the target's file name). Returns
    whether everything was written. */
bool writeSnapshotContent (const juce::File& target, const juce::String& text, juce::OutputStream& stream);

/** The text of a snapshot file as writeSnapshotContent writes it: a file in the
    meta file container unpacked (as the resource finder reads it), any other
    read as UTF-8 bytes; empty when it cannot be read. */
juce::String readSnapshotContent (const juce::File& file);
} // namespace tolvin
