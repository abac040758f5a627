/*
 * Pins the exact 64-bit values that RequestKey produces, so a change to the hash or to the folding
 * step fails a comparison. A key begins with a seed from a text or a pointer, and each call to
 * with folds in the hash of one more field. Expected values come from plain arithmetic written out
 * here or from JUCE's own text hash.
 */
#include "foundation/request_key.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using tolvin::RequestKey;

TEST (RequestKey, NumbersHashAsFnv1aOverTheirBytes)
{
    // Published FNV-1a 64 values: "" and "a".
    EXPECT_EQ (RequestKey::hashValue (std::uint8_t ('a')), 0xaf63dc4c8601ec8cull);

    // FNV-1a starts from this offset basis and, for each byte, does the xor before the
    // multiplication; unsigned overflow wraps modulo 2^64, as the hash needs.
    std::uint64_t expected = 0xcbf29ce484222325ull;
    const std::uint32_t value = 0x01020304;
    for (const auto byte : { 0x04, 0x03, 0x02, 0x01 }) // little-endian bytes
        expected = (expected ^ static_cast<std::uint64_t> (byte)) * 0x100000001b3ull;
    EXPECT_EQ (RequestKey::hashValue (value), expected);
}

TEST (RequestKey, PositiveAndNegativeZeroHashAlike)
{
    EXPECT_EQ (RequestKey::hashValue (0.0f), RequestKey::hashValue (-0.0f));
    EXPECT_EQ (RequestKey::hashValue (0.0), RequestKey::hashValue (-0.0));
    EXPECT_NE (RequestKey::hashValue (1.0f), RequestKey::hashValue (-1.0f));
    // nextafter gives the smallest float above zero, so this shows that only the two zeros are
    // merged, not values close to them.
    EXPECT_NE (RequestKey::hashValue (0.0f), RequestKey::hashValue (std::nextafter (0.0f, 1.0f)));
}

TEST (RequestKey, TextsSeedWithJucesHashAndFieldsFoldInOrder)
{
    const juce::String path ("Images/Logo.png");
    const auto seed = static_cast<std::uint64_t> (path.hashCode64());
    EXPECT_EQ (RequestKey::fromText (path).get(), seed);

    const auto h = RequestKey::hashValue (2.5f);
    // Both shifts use the seed as it was before the fold, and the sums wrap modulo 2^64.
    const auto folded = (h ^ seed) + (seed << 6) + 0x9e3779b9ull + (seed >> 2);
    EXPECT_EQ (RequestKey::fromText (path).with (2.5f).get(), folded);

    // Texts beyond ASCII and long enough to overflow hash as JUCE's own.
    for (const auto& text : { juce::String(), juce::String ("a"),
                              juce::String (juce::CharPointer_UTF8 ("Bilder/\xc3\x9c"
                                                                    "ber.png")),
                              juce::String (juce::CharPointer_UTF8 ("\xe2\x82\xac")),
                              juce::String ("Samples/Drums/Kick 01 (long name).wav") })
        EXPECT_EQ (RequestKey::hashText (text), static_cast<std::uint64_t> (text.hashCode64())) << text;

    // The order of the fields matters.
    EXPECT_NE (RequestKey::fromText (path).with (1.0f).with (2.0f).get(),
               RequestKey::fromText (path).with (2.0f).with (1.0f).get());
}

TEST (RequestKey, PointersSeedWithTheirValue)
{
    int object = 0;
    EXPECT_EQ (RequestKey::fromPointer (&object).get(), reinterpret_cast<std::uintptr_t> (&object));
    EXPECT_EQ (RequestKey::fromPointer (nullptr).get(), 0u);
}
} // namespace
