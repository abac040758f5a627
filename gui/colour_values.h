#pragma once

#include "gui/path_provider.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace tolvin
{
/** Transparent black (all 32 bits 0): the fallback of every colour value and
    the default of colour properties. */
inline constexpr juce::uint32 defaultColourArgb = 0;

/** What a colour value's format error says was expected. */
inline constexpr auto expectedHexNumber = "a hex number";

/** The colour of a number: the low 32 bits of the number truncated toward
    zero, read as ARGB; nothing for any other value, NaN, infinities and
    doubles beyond the 64-bit range. */
std::optional<juce::Colour> colourFromNumber (const juce::var& value) noexcept;

/** The colour of a number as colourFromNumber reads it; for anything else
    the format error is reported and nothing is given. */
std::optional<juce::Colour> readColour (const juce::var& value, const PathProvider& path);

/** A colour property value (a number in ARGB order, alpha first); anything
    else is reported and gives transparent black. */
juce::Colour parseColour (const juce::var& value, const PathProvider& path);

/** The canonical form of a colour: its 32-bit ARGB value as a number. */
juce::var colourToVar (juce::Colour colour);
} // namespace tolvin
