#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** The product manager's tree keys and state names.
    Each constant is a pooled juce::Identifier, so comparing two is a pointer
    comparison. */
namespace tolvin::veskIds
{
#define TOLVIN_IDENTIFIER(name, text) inline const juce::Identifier name { text };
#include "foundation/identifier_list_vesk.inc"
#undef TOLVIN_IDENTIFIER

/** Every text of this list, in list order. */
inline constexpr std::array allTexts {
#define TOLVIN_IDENTIFIER(name, text) text,
#include "foundation/identifier_list_vesk.inc"
#undef TOLVIN_IDENTIFIER
};
} // namespace tolvin::veskIds
