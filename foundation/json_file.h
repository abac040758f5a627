#pragma once

#include "foundation/atomic_file_write.h"

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <variant>

namespace tolvin
{
/** A JSON document read from a file, or the text saying why it could not be read. */
using JsonOrError = std::variant<nlohmann::json, juce::String>;

/** Reads and parses the whole file as JSON text, never waiting: fails with
    "Not a regular file" for a FIFO, a device or a socket, with the file
    system's text when the file cannot be opened, for a file over 64 MiB, and
    with the parser's text when it is not JSON or nests deeper than 128 levels. */
JsonOrError readJsonFile (const juce::File& file);

/** Writes the document compactly (no spaces or line breaks, object keys in
    ascending byte order) as the whole file, through the atomic write: readers
    see the old file or the new one. Text that is not UTF-8 is written with
    U+FFFD in its place rather than failing. An empty path fails ("Invalid file"). */
juce::Result writeJsonFile (const juce::File& file, const nlohmann::json& document,
                            FileAccess access = FileAccess::asTheTarget);
} // namespace tolvin
