#pragma once

#include "foundation/array_map.h"
#include "gui/fill.h"
#include "gui/path_provider.h"

#include <optional>

namespace tolvin
{
/** One end of a gradient: where it lies and its colour. */
struct GradientStop
{
    juce::Point<float> position;
    juce::Colour colour;
};

/** A fill property value: a number is a colour, a table a gradient; an
    invalid gradient or any other value is reported and gives transparent black. */
Fill parseFill (const juce::var& value, const PathProvider& path);

/** A gradient table: exactly two stops in its array part and an optional
    "type" of "linear" (the default) or "radial"; nothing when it is invalid. */
std::optional<GradientFill> parseGradient (const var::ArrayMap& table, const PathProvider& path);

/** A stop table with "x", "y" and "color"; suffix ("[1]" or "[2]") extends
    the path in messages. Void gives nothing silently, a non-table is reported. */
std::optional<GradientStop> parseGradientStop (const juce::var& value, const PathProvider& path,
                                               const juce::String& suffix);

/** A numeric field of a table as a float; absent gives nothing silently. */
std::optional<float> parseNumberField (const var::ArrayMap& table, const juce::Identifier& field,
                                       const PathProvider& path, const juce::String& suffix);

/** The "color" field of a table; absent gives nothing silently. */
std::optional<juce::Colour> parseColourField (const var::ArrayMap& table, const PathProvider& path,
                                              const juce::String& suffix);

/** A text field that must be one of two words: false for the first, true for
    the second; absent gives nothing silently, anything else is reported. */
std::optional<bool> parseChoiceOfTwo (const var::ArrayMap& table, const juce::Identifier& field, const char* first,
                                      const char* second, const PathProvider& path);

/** The canonical form of a gradient: a table with "type" and the two stops,
    each with "x", "y" and "color". */
juce::var gradientToVar (const GradientFill& gradient);

/** The canonical form of a fill: a colour as a number, a gradient as its table. */
juce::var fillToVar (const Fill& fill);
} // namespace tolvin
