#pragma once

#include "engine/audio_io_config.h"
#include "scripting/project_info.h"

#include <optional>
#include <string_view>
#include <vector>

namespace tolvin
{
/** The header line that marks a text as a product configuration. */
inline constexpr std::string_view projectConfigHeader = "--** Tolvin Engine config **--";

/** The identity and the validated audio declaration of a project configuration. */
struct ProjectConfig
{
    ProjectInfo info;
    AudioIOConfig audioIO;
};

/** Everything the parser reads from a configuration. */
struct ParsedProjectConfig
{
    ProjectInfo info;
    /** 1 for a prototype, 0 otherwise. */
    int prototypeMark = 0;
    /** Content files relative to the configuration's folder, in order. */
    std::vector<juce::File> factoryContent;
    AudioIOConfig audioIO;
    bool isPrototype = false;
};

/** Runs a configuration text in a Lua state of its own (modules come from the
    embedded resources), verifies it with "tolvin.engine.config" and reads it.
    name names the chunk and gives the default root and name. folder is where
    the text came from: only with one is a text without the header a prototype
    and factoryContent read. Problems are logged on "lua"; nothing when the text
    fails to run or does not return a table. Message thread only. */
std::optional<ParsedProjectConfig> parseProjectConfig (std::string_view text, const juce::String& name,
                                                       const std::optional<juce::File>& folder);
} // namespace tolvin
