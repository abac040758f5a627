#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** The core names: node types, property names and child keys of every tree.
    Each constant is a pooled juce::Identifier, so comparing two is a pointer
    comparison. */
namespace tolvin::ids
{
#define TOLVIN_IDENTIFIER(name, text) inline const juce::Identifier name { text };
#include "foundation/identifier_list_core.inc"
#undef TOLVIN_IDENTIFIER

/** Every text of this list, in list order. */
inline constexpr std::array allTexts {
#define TOLVIN_IDENTIFIER(name, text) text,
#include "foundation/identifier_list_core.inc"
#undef TOLVIN_IDENTIFIER
};
} // namespace tolvin::ids
