#pragma once

#include <cstdint>
#include <string_view>

namespace tolvin
{
/** The 64-bit hash by which an embedded resource is found: over the name's
    UTF-8 code points, each taken as a 16-bit unit, lower-cased as the "C"
    locale does (A to Z only) and with a backslash read as a forward slash,
    hash = hash * 101 + unit (modulo 2^64), starting from 0. So "A\B.png"
    hashes like "a/b.png", and the empty name hashes to 0. A malformed or
    truncated sequence counts as one U+FFFD and is never read past the end of
    the name. Used by the build step that stores the resources and by the
    program that looks them up, so both must agree. */
std::uint64_t hashEmbeddedName (std::string_view name) noexcept;
} // namespace tolvin
