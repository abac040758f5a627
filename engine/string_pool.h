#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tolvin
{
/** Texts kept once each on a memory resource: equal texts give the same
    stable pointer for the pool's life, so names and addresses are compared
    by pointer. Entries are never removed. Not synchronised: one thread at a
    time. Not copyable. */
class StringPool
{
public:
    explicit StringPool (std::pmr::memory_resource& memory) : texts (&memory) {}

    /** The pool's copy of the text (zero-terminated), added when missing;
        throws what the resource throws when it cannot serve a new entry. */
    const char* intern (std::string_view text);

private:
    struct Hash
    {
        using is_transparent = void;
        std::size_t operator() (std::string_view text) const noexcept { return std::hash<std::string_view>() (text); }
    };

    // A node-based set: an entry (with the characters it holds inline) never moves.
    std::pmr::unordered_set<std::pmr::string, Hash, std::equal_to<>> texts;

    JUCE_DECLARE_NON_COPYABLE (StringPool)
};
} // namespace tolvin
