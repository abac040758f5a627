#pragma once

#include "gui/path_provider.h"

namespace tolvin
{
/** Which way sprites are laid out in their strip or a drag is measured. */
enum class Orientation : int
{
    vertical = 0,
    horizontal = 1
};

/** "horizontal" or "vertical"; anything else is reported and gives vertical. */
Orientation parseOrientation (const juce::var& value, const PathProvider& path);

/** The orientation's name. */
juce::var orientationToVar (Orientation orientation);
} // namespace tolvin
