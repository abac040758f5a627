// The test program embeds tests/foundation/embedded_fixture with the listed
// names "Images/Logo.png", "tolvin/listed.lua" and "Fonts/Face.ttf".
#include "foundation/embedded_resources.h"
#include "foundation/meta_file_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using tolvin::hashEmbeddedName;
using Format = tolvin::TolvinMetaFileFormat;

std::string decoded (tolvin::EmbeddedBytes bytes)
{
    auto stream =
        Format::wrapIfMetaFile (std::make_unique<juce::MemoryInputStream> (bytes.data(), bytes.size(), false));
    if (stream == nullptr)
        return "<unreadable>";
    return stream->readEntireStreamAsString().toStdString();
}

std::string resource (std::string_view name)
{
    return decoded (tolvin::findEmbeddedResource (hashEmbeddedName (name)));
}

TEST (EmbeddedNameHash, FollowsTheFormula)
{
    EXPECT_EQ (hashEmbeddedName (""), 0u);
    EXPECT_EQ (hashEmbeddedName ("a"), 97u);
    EXPECT_EQ (hashEmbeddedName ("ab"), 97u * 101u + 98u);
    // Multi-byte characters count as their code points; beyond 16 bits only the low 16 bits count.
    EXPECT_EQ (hashEmbeddedName ("\xc3\xa9"), 0xE9u);                     // é
    EXPECT_EQ (hashEmbeddedName ("x\xe2\x82\xac"), 'x' * 101u + 0x20ACu); // x€
    EXPECT_EQ (hashEmbeddedName ("\xf0\x9f\x98\x80"), 0xF600u);           // U+1F600
}

TEST (EmbeddedNameHash, IgnoresAsciiCaseAndSlashDirection)
{
    const struct
    {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        { "Images/Logo.png", "images/logo.png", true },
        { "A\\B.png", "a/b.png", true },
        { "TOLVIN\\UI\\INIT.LUA", "tolvin/ui/init.lua", true },
        { "a/b.png", "a/b.pnh", false },
        { "a/b.png", "ab.png", false },
        // The "C" locale lowers A to Z only.
        { "caf\xc3\x89", "caf\xc3\xa9", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.a) + " / " + c.b);
        EXPECT_EQ (hashEmbeddedName (c.a) == hashEmbeddedName (c.b), c.same);
    }
}

TEST (EmbeddedNameHash, StopsAtTheEndOfTruncatedSequences)
{
    const auto replacement = hashEmbeddedName ("\xef\xbf\xbd"); // U+FFFD
    // Each sequence is cut short where the view ends; the bytes after the end
    // would complete it, so a reader that ran on would hash a different value.
    const struct
    {
        std::string buffer;
        size_t viewSize;
    } cases[] = {
        { "\xc3\xa9", 1 },         { "\xe2\x82\xac", 1 },     { "\xe2\x82\xac", 2 },
        { "\xf0\x9f\x98\x80", 1 }, { "\xf0\x9f\x98\x80", 2 }, { "\xf0\x9f\x98\x80", 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.viewSize);
        // Exactly sized on the heap, so that reading past the end shows under AddressSanitizer.
        const std::vector<char> exact (c.buffer.begin(), c.buffer.begin() + static_cast<long> (c.viewSize));
        EXPECT_EQ (hashEmbeddedName ({ exact.data(), exact.size() }), replacement);
        EXPECT_EQ (hashEmbeddedName (std::string_view (c.buffer).substr (0, c.viewSize)), replacement);
    }

    // A sequence broken by a byte that does not continue it: the break starts anew.
    EXPECT_EQ (hashEmbeddedName ("\xe2\x82"
                                 "A"),
               replacement * 101 + 'a');
    EXPECT_EQ (hashEmbeddedName ("\x80"), replacement);
    EXPECT_EQ (hashEmbeddedName ("\xff"), replacement);
}

TEST (EmbeddedResources, FindsResourcesByAnySpellingOfTheirName)
{
    EXPECT_EQ (resource ("a/b.png"), "fixture image a/b\n");
    EXPECT_EQ (resource ("A\\B.png"), "fixture image a/b\n");
    EXPECT_EQ (resource ("CONFIG.json"), "{ \"answer\": 42 }\n");
    EXPECT_EQ (resource ("names/caf\xc3\xa9.txt"), "caf\xc3\xa9\n");
    EXPECT_EQ (resource ("empty.txt"), "");

    EXPECT_TRUE (tolvin::findEmbeddedResource (hashEmbeddedName ("names/caf\xc3\x89.txt")).empty());
    EXPECT_TRUE (tolvin::findEmbeddedResource (hashEmbeddedName ("missing.png")).empty());
    EXPECT_TRUE (tolvin::findEmbeddedResource (hashEmbeddedName (".hidden")).empty());
}

TEST (EmbeddedResources, StoresEachResourceAsAMetaFileOfItsKind)
{
    const struct
    {
        const char* name;
        std::uint16_t kind;
    } cases[] = {
        { "config.json", Format::compressedKind },
        { "tolvin/listed.lua", Format::compressedKind },
        { "a/b.png", Format::scrambledKind },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bytes = tolvin::findEmbeddedResource (hashEmbeddedName (c.name));
        auto stream = Format::read (std::make_unique<juce::MemoryInputStream> (bytes.data(), bytes.size(), false));
        ASSERT_NE (stream, nullptr);
        EXPECT_EQ (stream->getKind(), c.kind);
        EXPECT_EQ (stream->getFileName(), c.name);
    }
}

TEST (EmbeddedResources, ListsOnlyTheListedNamesInOrder)
{
    using Names = std::vector<std::string_view>;
    EXPECT_EQ (tolvin::getEmbeddedResourceNames(),
               (Names { "Images/Logo.png", "tolvin/listed.lua", "Fonts/Face.ttf" }));
    EXPECT_EQ (tolvin::getFactoryResourceNames(), (Names { "Images/Logo.png", "Fonts/Face.ttf" }));

    for (const auto name : tolvin::getEmbeddedResourceNames())
        EXPECT_FALSE (tolvin::findEmbeddedResource (hashEmbeddedName (name)).empty()) << name;
}

TEST (EmbeddedResources, FactoryLeavesTheReservedPrefixAlone)
{
    EXPECT_EQ (decoded (tolvin::findFactoryResource ("a/b.png")), "fixture image a/b\n");
    EXPECT_TRUE (tolvin::findFactoryResource ("tolvin/unlisted.lua").empty());
    // The prefix test looks at the exact bytes while the hash ignores case and
    // slash direction: a name that is reserved only in other spellings is the
    // factory's.
    EXPECT_EQ (decoded (tolvin::findFactoryResource ("Tolvin/Unlisted.lua")), "return 'unlisted'\n");
    EXPECT_EQ (decoded (tolvin::findFactoryResource ("tolvin\\unlisted.lua")), "return 'unlisted'\n");

    EXPECT_TRUE (tolvin::hasReservedResourcePrefix ("tolvin/listed.lua"));
    EXPECT_FALSE (tolvin::hasReservedResourcePrefix ("Tolvin/listed.lua"));
    EXPECT_FALSE (tolvin::hasReservedResourcePrefix ("tolvin"));
    EXPECT_FALSE (tolvin::hasReservedResourcePrefix ("tolvin\\listed.lua"));
}
} // namespace
