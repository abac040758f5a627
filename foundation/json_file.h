#pragma once

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <variant>

namespace tolvin
{
/** A JSON document read from a file, or the text saying why it could not be read. */
using JsonOrError = std::variant<nlohmann::json, juce::String>;

/** Reads and parses the whole file as JSON text. Fails with the file system's
    text when the file cannot be opened, or the parser's text when it is not JSON. */
JsonOrError readJsonFile (const juce::File& file);
} // namespace tolvin
