#pragma once

#include "engine/project_config.h"

#include <cstddef>
#include <span>

namespace tolvin
{
/** Loads the program's own configuration (the application passes
    "TolvinVesk.lua") from the embedded resources. Throws std::logic_error when
    it is not there or cannot be turned into a configuration; every lesser
    fault is logged and the configuration goes on with defaults. Message thread only. */
ProjectConfig loadMainConfig (const juce::String& name);

/** The configuration in data (no folder: never a prototype). Throws
    std::logic_error when the parser gives nothing. */
ProjectConfig loadMainConfigFromData (const juce::String& name, std::span<const std::byte> data);
} // namespace tolvin
