#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** The names of user-facing error codes, which the Lua UI turns into text.
    Each constant is a pooled juce::Identifier, so comparing two is a pointer
    comparison. */
namespace tolvin::errorCodeIds
{
#define TOLVIN_IDENTIFIER(name, text) inline const juce::Identifier name { text };
#include "foundation/identifier_list_error_codes.inc"
#undef TOLVIN_IDENTIFIER

/** Every text of this list, in list order. */
inline constexpr std::array allTexts {
#define TOLVIN_IDENTIFIER(name, text) text,
#include "foundation/identifier_list_error_codes.inc"
#undef TOLVIN_IDENTIFIER
};
} // namespace tolvin::errorCodeIds
