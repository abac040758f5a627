#include "foundation/sha256.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using tolvin::test::TempFolder;

juce::String hexOf (const std::optional<tolvin::Sha256Digest>& digest)
{
    return digest ? juce::String::toHexString (digest->data(), static_cast<int> (digest->size()), 0) : "(none)";
}

struct DigestCase
{
    std::string message;
    const char* digest;
};

// Test vectors of FIPS 180-4 (NIST's example messages).
const DigestCase knownDigests[] = {
    { "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
    { "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
    { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
      "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
    { std::string (1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
};

TEST (Sha256, KnownDigestsOfMemoryAndOfFiles)
{
    TempFolder temp;
    for (const auto& [message, digest] : knownDigests)
    {
        EXPECT_EQ (hexOf (tolvin::sha256 (message.data(), message.size())), digest) << message.substr (0, 20);

        const auto file = temp / "message.bin";
        file.deleteFile();
        ASSERT_TRUE (juce::FileOutputStream (file).write (message.data(), message.size()));
        EXPECT_EQ (hexOf (tolvin::sha256OfFile (file)), digest) << message.substr (0, 20);
    }
}

TEST (Sha256, FileLargerThanOneChunkMatchesItsBytes)
{
    TempFolder temp;
    juce::MemoryBlock bytes (3 * 1024 * 1024 + 17);
    juce::Random random (42);
    random.fillBitsRandomly (bytes.getData(), bytes.getSize());
    const auto file = temp / "large.bin";
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    const auto ofFile = tolvin::sha256OfFile (file);
    ASSERT_TRUE (ofFile.has_value());
    EXPECT_EQ (ofFile, tolvin::sha256 (bytes.getData(), bytes.getSize()));
}

TEST (Sha256, AFileThatCannotBeReadHasNoDigest)
{
    TempFolder temp;
    // Never the digest of no bytes: a checksum check must not pass on a file it could not read.
    EXPECT_FALSE (tolvin::sha256OfFile (temp / "missing.bin").has_value());
    EXPECT_FALSE (tolvin::sha256OfFile (temp.get()).has_value());
    EXPECT_FALSE (tolvin::sha256OfFile (juce::File()).has_value());
}
} // namespace
