#pragma once

#include "gui/path_provider.h"

#include <juce_graphics/juce_graphics.h>

namespace tolvin
{
/** A justification name ("left", "center", "topRight", ...; case matters);
    anything else is reported and gives left. */
juce::Justification parseJustification (const juce::var& value, const PathProvider& path);

/** The name of one of the eleven named justifications; void for any other flags. */
juce::var justificationToVar (juce::Justification justification);
} // namespace tolvin
