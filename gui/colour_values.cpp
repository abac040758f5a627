/*
 * Converts between dynamic values and colours: the quiet number reading serves the reporting one,
 * which in turn serves the one that falls back to a default.
 */
#include "gui/colour_values.h"

#include "gui/format_error.h"
#include "gui/var_numbers.h"

namespace tolvin
{
std::optional<juce::Colour> colourFromNumber (const juce::var& value) noexcept
{
    // The cast keeps the low 32 bits, so -1 gives 0xffffffff, opaque white.
    if (const auto number = truncateToInt64 (value))
        return juce::Colour (static_cast<juce::uint32> (*number));

    return std::nullopt;
}

std::optional<juce::Colour> readColour (const juce::var& value, const PathProvider& path)
{
    if (const auto colour = colourFromNumber (value))
        return colour;

    if (isNumber (value))
        reportFormatError (expectedHexNumber, numberText (value), path());
    else
        reportFormatError (expectedHexNumber, value, path());

    return std::nullopt;
}

juce::Colour parseColour (const juce::var& value, const PathProvider& path)
{
    return readColour (value, path).value_or (juce::Colour (defaultColourArgb));
}

juce::var colourToVar (juce::Colour colour)
{
    // Widening from unsigned keeps the number positive: 0xffffffff becomes 4294967295, not -1.
    return static_cast<juce::int64> (colour.getARGB());
}
} // namespace tolvin
