#pragma once

#include "foundation/sha256.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string_view>

namespace tolvin
{
/** The digest as 64 lower-case hexadecimal digits, without separators. */
juce::String toHexText (const Sha256Digest& digest);

/** The digest of a text of exactly 64 hexadecimal digits (either case); nothing
    for any other text, so a digest is never made from a shorter text or from
    characters that a lenient decoder would skip. */
std::optional<Sha256Digest> sha256FromHexText (std::string_view text);
} // namespace tolvin
