#pragma once

#include "gui/path_provider.h"

#include <juce_graphics/juce_graphics.h>

namespace tolvin
{
/** The x, y, width and height of a view-box text such as "0 0 24 24" or
    "0, 0, 24, 24": fields are separated by white space with at most one comma
    or semicolon in it (two commas in a row leave an empty field); each field
    is read from its leading number, an empty or missing one is 0, and a NaN or
    infinite one is reported and read as 0. */
juce::Rectangle<float> parseViewBox (const juce::String& text, const PathProvider& path);

/** The fields of a view-box text as parseViewBox splits it, every field
    after the fourth included: "0 0 24" gives three, "10,,20" three (the
    middle one empty), an empty or blank text none. */
juce::StringArray splitViewBoxFields (const juce::String& text);
} // namespace tolvin
