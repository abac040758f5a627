/*
 * Translates fills between script values and Fill objects. On the way in, parseFill chooses by the
 * kind of value, and a table goes through parseGradient, its two stops and their fields; the
 * helpers report bad input themselves and return nothing, and their caller decides on a default or
 * gives up. On the way out, fillToVar builds tables with the same keys, so that parseFill can read
 * them back.
 */
#include "gui/fill_values.h"

#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "gui/colour_values.h"
#include "gui/format_error.h"
#include "gui/var_numbers.h"

namespace tolvin
{
namespace
{
    constexpr auto linearType = "linear";
    constexpr auto radialType = "radial";
    constexpr int stopsPerGradient = 2;

    // Called only when a message is due, so valid input costs no string building. For the second
    // stop's "x" it appends "[2].x" to the path.
    juce::String fieldPath (const PathProvider& path, const juce::String& suffix, const juce::Identifier& field)
    {
        return path() + suffix + "." + field.toString();
    }

    juce::var makeStopVar (juce::Point<float> position, juce::Colour colour)
    {
        var::ArrayMap stop;
        stop.named.set (ids::x, position.x);
        stop.named.set (ids::y, position.y);
        stop.named.set (ids::color, colourToVar (colour));
        return var::ArrayMap::clone (stop);
    }
} // namespace

Fill parseFill (const juce::var& value, const PathProvider& path)
{
    if (isNumber (value))
        return parseColour (value, path);

    if (const auto* table = var::ArrayMap::fromVar (value))
    {
        if (auto gradient = parseGradient (*table, path))
            return Fill (std::move (*gradient));

        // The reason has already been reported by parseGradient or its helpers, except for a void
        // stop, which is passed over silently.
        return {};
    }

    reportFormatError ("a hex number or table", value, path());
    return {};
}

std::optional<GradientFill> parseGradient (const var::ArrayMap& table, const PathProvider& path)
{
    if (table.array.size() != stopsPerGradient)
    {
        luaWarning ("Format error in property assignment:\n{}\nMust contain a list of exactly 2 table elements, one "
                    "for each colour in the gradient",
                    path());
        return std::nullopt;
    }

    // Both stops, the type and the keys are examined before any failure returns, so one pass
    // reports the problems of the whole table.
    const auto first = parseGradientStop (table.array.getReference (0), path, "[1]");
    const auto second = parseGradientStop (table.array.getReference (1), path, "[2]");
    const auto radial = parseChoiceOfTwo (table, ids::type, linearType, radialType, path).value_or (false);
    warnUnexpectedKeys (table, { ids::type }, path);

    if (! first || ! second)
        return std::nullopt;

    // Equal positions give the gradient no direction. Two stops with only a "color" both default
    // to (0, 0) and are rejected here.
    if (first->position == second->position)
    {
        luaWarning ("Gradient fill start and end positions must be different:\n{}\n", path());
        return std::nullopt;
    }

    return GradientFill::create (first->colour, first->position, second->colour, second->position, radial);
}

std::optional<GradientStop> parseGradientStop (const juce::var& value, const PathProvider& path,
                                               const juce::String& suffix)
{
    if (value.isVoid())
        return std::nullopt;

    const auto* table = var::ArrayMap::fromVar (value);
    if (table == nullptr)
    {
        reportFormatError ("a table", value, path() + suffix);
        return std::nullopt;
    }

    warnUnexpectedKeys (*table, { ids::x, ids::y, ids::color }, path, suffix);

    // A missing or malformed field does not void the stop: a coordinate becomes 0 and a missing
    // colour transparent black, and the malformed coordinate has been reported by then.
    const auto x = parseNumberField (*table, ids::x, path, suffix).value_or (0.0f);
    const auto y = parseNumberField (*table, ids::y, path, suffix).value_or (0.0f);
    const auto colour = parseColourField (*table, path, suffix).value_or (juce::Colour (defaultColourArgb));
    return GradientStop { { x, y }, colour };
}

std::optional<float> parseNumberField (const var::ArrayMap& table, const juce::Identifier& field,
                                       const PathProvider& path, const juce::String& suffix)
{
    constexpr auto expected = "a number";
    const auto& value = table.named[field];

    if (value.isVoid())
        return std::nullopt;

    if (! isNumber (value))
    {
        reportFormatError (expected, value, fieldPath (path, suffix, field));
        return std::nullopt;
    }

    const auto number = static_cast<double> (value);
    // Tested before the cast, because converting a double beyond the range of float is undefined.
    // 1e39, for example, is reported and gives nothing.
    if (! fitsInFloat (number))
    {
        reportFormatError (expected, numberText (number), fieldPath (path, suffix, field));
        return std::nullopt;
    }

    return static_cast<float> (number);
}

std::optional<juce::Colour> parseColourField (const var::ArrayMap& table, const PathProvider& path,
                                              const juce::String& suffix)
{
    const auto& value = table.named[ids::color];

    if (value.isVoid())
        return std::nullopt;

    // The path is passed as a lambda, so it is put together only if readColour asks for it.
    return readColour (value, [&] { return fieldPath (path, suffix, ids::color); });
}

std::optional<bool> parseChoiceOfTwo (const var::ArrayMap& table, const juce::Identifier& field, const char* first,
                                      const char* second, const PathProvider& path)
{
    const auto& value = table.named[field];

    if (value.isVoid())
        return std::nullopt;

    if (! value.isString())
    {
        reportFormatError ("a string", value, path() + "." + field.toString());
        return std::nullopt;
    }

    const auto text = value.toString();
    // The comparison is exact: "Radial" matches neither word, is warned about and gives nothing,
    // which parseGradient then takes as linear.
    if (text == first)
        return false;
    if (text == second)
        return true;

    luaWarning ("Unexpected value '{}' for property:\n{}.{}\nValue must be '{}' or '{}'\n", text, path(),
                field.toString(), first, second);
    return std::nullopt;
}

juce::var gradientToVar (const GradientFill& gradient)
{
    var::ArrayMap table;
    table.named.set (ids::type, gradient.isRadial() ? radialType : linearType);
    // The start stop goes first, since parseGradient tells the two apart by their place in the
    // array alone.
    table.array.add (makeStopVar (gradient.start, gradient.getFirstColour()));
    table.array.add (makeStopVar (gradient.end, gradient.getSecondColour()));
    return var::ArrayMap::clone (table);
}

juce::var fillToVar (const Fill& fill)
{
    if (const auto* gradient = fill.getGradient())
        return gradientToVar (*gradient);

    return colourToVar (fill.getColour());
}
} // namespace tolvin
