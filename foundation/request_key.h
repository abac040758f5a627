#pragma once

#include <juce_core/juce_core.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tolvin
{
/** Builds the 64-bit key under which a cache files a request: the first
    field's hash (or a pointer's value) is the seed, and every further field's
    hash is folded in, in a fixed order. Texts hash with JUCE's 64-bit text
    hash; numbers, pointers and flags with FNV-1a over their bytes, where +0
    and -0 hash alike. The keys must stay stable across builds and compilers,
    which std::hash does not promise. */
class RequestKey
{
public:
    /** A key seeded with the text's hash. */
    static RequestKey fromText (const juce::String& text) noexcept { return RequestKey (hashText (text)); }

    /** A key seeded with the pointer's value itself. */
    static RequestKey fromPointer (const void* pointer) noexcept
    {
        return RequestKey (static_cast<std::uint64_t> (reinterpret_cast<std::uintptr_t> (pointer)));
    }

    /** Folds in the hash of a number, flag or pointer. */
    template <typename Value>
    RequestKey& with (Value value) noexcept
    {
        fold (hashValue (value));
        return *this;
    }

    std::uint64_t get() const noexcept { return seed; }

    /** JUCE's 64-bit hash of the text. */
    static std::uint64_t hashText (const juce::String& text) noexcept
    {
        // JUCE folds in code points; in ASCII text, the usual resource path,
        // they are the bytes, read here without decoding UTF-8.
        std::uint64_t hash = 0;
        for (auto* byte = reinterpret_cast<const unsigned char*> (text.toRawUTF8()); *byte != 0; ++byte)
        {
            if (*byte >= 0x80)
                return static_cast<std::uint64_t> (text.hashCode64());
            hash = 101 * hash + *byte;
        }
        return hash;
    }

    /** 64-bit FNV-1a over the value's bytes; floating-point -0 hashes as +0. */
    template <typename Value>
    static std::uint64_t hashValue (Value value) noexcept
    {
        static_assert (std::is_trivially_copyable_v<Value>);
        if constexpr (std::is_floating_point_v<Value>)
            if (value == Value (0))
                value = Value (0);

        unsigned char bytes[sizeof (Value)];
        std::memcpy (bytes, &value, sizeof (Value));

        std::uint64_t hash = 0xcbf29ce484222325ull;
        for (const auto byte : bytes)
            hash = (hash ^ byte) * 0x100000001b3ull;
        return hash;
    }

private:
    explicit RequestKey (std::uint64_t firstHash) noexcept : seed (firstHash) {}

    void fold (std::uint64_t hash) noexcept { seed = (hash ^ seed) + (seed << 6) + 0x9e3779b9ull + (seed >> 2); }

    std::uint64_t seed;
};
} // namespace tolvin
