/*
 * Exercises the writer and reader of a binary container that holds one resource with its name,
 * comment, digest and kind, stored raw, scrambled or compressed. Round-trip tests pack seeded
 * pseudo-random content into memory, decode it again and compare bytes, names and positions. A
 * second route assembles files by hand, so that older versions and inconsistent fields reach the
 * reader without going through the writer. Small stream classes force write failures and hide the
 * source's length. The last test pins one stored file and a hash of the writer's output, so that
 * the format can't drift unnoticed.
 */
#include "foundation/meta_file_format.h"
#include "foundation/meta_file_keystream.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{
using Format = tolvin::TolvinMetaFileFormat;
using tolvin::MetaFileKeystream;
using tolvin::MetaFileSeed;

constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();

// Longer than the longest keystream period (1024 + 1023 bytes), twice over.
constexpr int longContentSize = 5000;

// The same size and seed give the same bytes on every run, so a failure can be repeated. Random
// bytes also hardly compress, which the write limits further down rely on for the compressed kind.
std::string randomBytes (int size, juce::int64 seed)
{
    juce::Random random (seed);
    std::string bytes (static_cast<size_t> (size), '\0');
    for (auto& b : bytes)
        b = static_cast<char> (random.nextInt (256));
    return bytes;
}

std::string stringOf (const juce::MemoryBlock& block)
{
    // The explicit size keeps zero bytes inside the block; a plain C string would end at the first
    // one.
    return { static_cast<const char*> (block.getData()), block.getSize() };
}

Format::Digest sha256Of (const std::string& bytes)
{
    const auto raw = juce::SHA256 (bytes.data(), bytes.size()).getRawData();
    Format::Digest digest {};
    std::copy_n (static_cast<const std::uint8_t*> (raw.getData()), digest.size(), digest.begin());
    return digest;
}

std::string pack (const std::string& content, std::uint16_t kind, const juce::String& fileName = "folder/file.bin",
                  const juce::String& comment = {})
{
    juce::MemoryOutputStream out;
    // The last argument, false, makes the stream read content in place instead of copying it. That
    // holds because content outlives the call.
    juce::MemoryInputStream in (content.data(), content.size(), false);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
    // function that returns a string. After a failed write the caller still gets whatever reached
    // the stream.
    EXPECT_TRUE (Format::write (out, in, { fileName, comment, kind, {} }));
    return stringOf (out.getMemoryBlock());
}

/** Reads from the stream's position to its end in small, uneven steps. */
std::string readRest (juce::InputStream& stream)
{
    std::string result;
    char buffer[333];
    // A read of 0 is the end and a negative one an error. Both stop the loop, so a failing stream
    // shows up as content that is too short.
    for (int n; (n = stream.read (buffer, sizeof (buffer))) > 0;)
        result.append (buffer, static_cast<size_t> (n));
    return result;
}

/** Compares byte strings, reporting the sizes and the first difference
    rather than the whole contents. */
testing::AssertionResult sameBytes (const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return testing::AssertionSuccess();

    // Given both ends, mismatch stops at the end of the shorter string. If actual is the first
    // 4999 bytes of a 5000-byte expectation, the message reads 4999 bytes instead of 5000, first
    // difference at 4999.
    const auto mismatch = std::mismatch (actual.begin(), actual.end(), expected.begin(), expected.end());
    return testing::AssertionFailure() << actual.size() << " bytes instead of " << expected.size()
                                       << ", first difference at " << (mismatch.first - actual.begin());
}

/** The bytes through wrapIfMetaFile; the stream keeps its own copy. */
std::unique_ptr<juce::InputStream> open (const std::string& bytes)
{
    return Format::wrapIfMetaFile (std::make_unique<juce::MemoryInputStream> (bytes.data(), bytes.size(), true));
}

/** The bytes through read; the stream keeps its own copy. */
std::unique_ptr<Format::MetaFileStream> decode (const std::string& bytes)
{
    return Format::read (std::make_unique<juce::MemoryInputStream> (bytes.data(), bytes.size(), true));
}

std::string compressed (const std::string& content)
{
    juce::MemoryOutputStream out;
    {
        // The compressor writes its last bytes when it is destroyed, so it needs this inner scope
        // to finish before out is read. A window of 15 bits gives a zlib header rather than a gzip
        // one.
        juce::GZIPCompressorOutputStream zlib (out, -1, 15);
        zlib.write (content.data(), content.size());
    }
    return stringOf (out.getMemoryBlock());
}

// Writes the lowest byte first: 300 (0x012C) in two bytes becomes 2C 01. Negative lengths arrive
// converted to unsigned, so -4 in eight bytes becomes FC followed by seven FF.
void appendLittleEndian (std::string& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char> ((value >> (8 * i)) & 0xFF);
}

/** A meta file laid out byte by byte, independently of the writer, so that
    the reader's handling of every version and of broken fields can be shown. */
struct HandBuilt
{
    std::uint8_t version = 3;
    std::uint16_t kind = Format::rawKind;
    // Zero leaves the header and trailer plain. It does not switch off the payload's keystream,
    // which depends on version and kind alone.
    std::uint32_t seed = 0;
    std::string content;
    std::string fileName = "hand.txt";
    std::string comment;
    // Stored after the payload without scrambling. For version 3 its size has to agree with the
    // padding field in the low 14 bits of the seed.
    std::string padding;
    bool withTrailer = true;
    // When set, this and the next field replace the true lengths in the header while the stored
    // bytes stay as they are, which is how a header is made to contradict its file.
    std::optional<std::int64_t> contentLengthField;
    std::optional<std::int64_t> payloadLengthField;

    // Version 1 is the odd one out: its scrambled kind is XORed with a single constant byte and
    // its compressed kind is bare zlib data. The other versions run the keystream over both kinds,
    // after compression where there is any. Raw content is stored as it is in every version.
    std::string payload() const
    {
        const auto key = MetaFileSeed::fromSeed (seed);
        auto bytes = kind == Format::compressedKind ? compressed (content) : content;

        if (version == 1 && kind == Format::scrambledKind)
            for (auto& b : bytes)
                b = static_cast<char> (b ^ tolvin::metaFileScrambling::textByte);
        else if (version != 1 && kind != Format::rawKind)
            MetaFileKeystream (key).apply (bytes.data(), bytes.size());

        return bytes;
    }

    // The fixed part of the header takes 63 bytes: magic 4, version 1, kind 2, content length 8,
    // seed 4, digest 32, payload length 8 and two text lengths of 2 each. The file name and
    // comment follow, then the payload, padding and trailer.
    std::string bytes() const
    {
        const auto stored = payload();
        std::string out = "\xC1\x2A\xD1\xE0";
        out += static_cast<char> (version);
        appendLittleEndian (out, kind, 2);
        appendLittleEndian (out,
                            static_cast<std::uint64_t> (contentLengthField.value_or ((std::int64_t)content.size())), 8);
        appendLittleEndian (out, seed, 4);
        out += std::string (32, '\x11'); // a digest nobody checks
        // The default counts the padding as part of the payload, so 10 stored bytes with 7 bytes
        // of padding give 17.
        appendLittleEndian (
            out,
            static_cast<std::uint64_t> (payloadLengthField.value_or ((std::int64_t) (stored.size() + padding.size()))),
            8);
        appendLittleEndian (out, fileName.size(), 2);
        appendLittleEndian (out, comment.size(), 2);
        for (auto c : fileName + comment)
            out += static_cast<char> (c ^ tolvin::metaFileScrambling::textByte);

        const auto headerEnd = out.size();
        std::string trailer = "\xC1\x2A\xD1\xE0";

        if (seed != 0)
        {
            MetaFileKeystream header (MetaFileSeed::fromSeed (seed));
            // These 15 bytes are the magic, version, kind and content length. The seed at offsets
            // 15 to 18 has to stay readable, because the keystream is derived from it.
            header.apply (out.data(), 15);
            // Moving past the seed keeps the keystream position equal to the offset in the header;
            // without it every later field would be scrambled with the wrong bytes.
            header.seek (19);
            header.apply (out.data() + 19, headerEnd - 19);
            // There is no seek here: the trailer takes the keystream bytes right after the
            // header's, however long the payload between them is. The payload itself used a
            // separate keystream that started from the beginning.
            header.apply (trailer.data(), trailer.size());
        }

        return out + stored + padding + (withTrailer ? trailer : std::string());
    }
};

// A seed whose padding field (bits 0 to 13) is 7 and whose period field is 300.
constexpr std::uint32_t seedWithPadding7 = (0x5Au << 24) | (300u << 14) | 7u;

TEST (MetaFileFormat, RoundTripsEveryKindAndSize)
{
    for (const auto kind : { Format::rawKind, Format::scrambledKind, Format::compressedKind })
    {
        // Size 0 covers an empty resource, whose compressed form still has a payload, and the
        // longest size makes the keystream repeat.
        for (const auto size : { 0, 1, 100, longContentSize })
        {
            SCOPED_TRACE ("kind " + std::to_string (kind) + ", " + std::to_string (size) + " bytes");
            const auto content = randomBytes (size, size + 7);
            // The literal is split because a hexadecimal escape takes every hex digit that
            // follows, so the e of the name would otherwise be read as part of \x9f.
            const auto fileName = juce::String (juce::CharPointer_UTF8 ("Ordner/Gr\xc3\xbc\xc3\x9f"
                                                                        "e.bin"));
            const auto packed = pack (content, kind, fileName, "a comment");

            auto stream = decode (packed);
            ASSERT_NE (stream, nullptr);
            EXPECT_EQ (stream->getKind(), kind);
            EXPECT_EQ (stream->getFileName(), fileName);
            EXPECT_EQ (stream->getComment(), "a comment");
            EXPECT_EQ (stream->getDigest(), sha256Of (content));
            EXPECT_EQ (stream->getTotalLength(), size);
            EXPECT_TRUE (sameBytes (readRest (*stream), content));
            EXPECT_TRUE (stream->isExhausted());

            // The same file again through the other entry point, which returns a plain
            // InputStream.
            auto wrapped = open (packed);
            ASSERT_NE (wrapped, nullptr);
            EXPECT_TRUE (sameBytes (readRest (*wrapped), content));
        }
    }
}

TEST (MetaFileFormat, SeeksAndSkipsInsideEveryKind)
{
    const auto content = randomBytes (longContentSize, 99);
    // Around period boundaries, the end, and backwards after a later read.
    const juce::int64 positions[] = { 1, 0, 1023, 1024, 1025, 2047, 2048, 4999, 5000, 3000, 17, 4096 };
    constexpr int chunk = 700;

    for (const auto kind : { Format::rawKind, Format::scrambledKind, Format::compressedKind })
    {
        SCOPED_TRACE ("kind " + std::to_string (kind));
        const auto packed = pack (content, kind);
        auto stream = open (packed);
        ASSERT_NE (stream, nullptr);

        for (const auto position : positions)
        {
            SCOPED_TRACE ("position " + std::to_string (position));
            ASSERT_TRUE (stream->setPosition (position));
            EXPECT_EQ (stream->getPosition(), position);

            std::string got (chunk, '\0');
            // Near the end fewer than 700 bytes are left: position 4999 yields one byte and 5000
            // none. Cutting got to the returned count lets it be compared with substr, which is
            // clipped in the same way.
            got.resize (static_cast<size_t> (stream->read (got.data(), chunk)));
            EXPECT_TRUE (sameBytes (got, content.substr (static_cast<size_t> (position), chunk)));
        }

        ASSERT_TRUE (stream->setPosition (100));
        stream->skipNextBytes (2000);
        EXPECT_EQ (stream->getPosition(), 2100);
        EXPECT_TRUE (sameBytes (readRest (*stream), content.substr (2100)));

        // Skips and positions beyond either end stop there.
        ASSERT_TRUE (stream->setPosition (4990));
        // From 4990 an unchecked sum of position and skip would overflow 64 bits, so this shows
        // that the skip is limited to the 10 bytes left.
        stream->skipNextBytes (int64Max);
        EXPECT_TRUE (stream->isExhausted());

        // The result of setPosition is deliberately left out of the check; what counts is the
        // position it ends up at.
        stream->setPosition (longContentSize + 100);
        EXPECT_EQ (stream->getPosition(), longContentSize);
        char byte;
        EXPECT_EQ (stream->read (&byte, 1), 0);

        stream->setPosition (-5);
        EXPECT_EQ (stream->getPosition(), 0);
        EXPECT_EQ (stream->read (&byte, 1), 1);
        EXPECT_EQ (byte, content[0]);
    }
}

TEST (MetaFileFormat, RefusesOneByteShortOrOneExtra)
{
    for (const auto kind : { Format::rawKind, Format::scrambledKind, Format::compressedKind })
    {
        for (const auto size : { 0, longContentSize })
        {
            SCOPED_TRACE ("kind " + std::to_string (kind) + ", " + std::to_string (size) + " bytes");
            const auto packed = pack (randomBytes (size, 3), kind);
            // Shows that the unaltered file is readable, so that the refusals below can only come
            // from the changed length.
            ASSERT_NE (decode (packed), nullptr);

            const std::string altered[] = { packed.substr (0, packed.size() - 1), packed + '\0', packed + packed };
            for (const auto& bytes : altered)
            {
                EXPECT_EQ (decode (bytes), nullptr);
                EXPECT_EQ (open (bytes), nullptr); // still recognised as a meta file, so the resource is unreadable
            }
        }
    }
}

TEST (MetaFileFormat, ReadsFromTheStreamsPositionAndPutsItBack)
{
    const auto content = randomBytes (3000, 5);
    // The prefix is six bytes long, hence the position 6 below. The stream reads this string in
    // place, so the string has to outlive both the stream and the decoder that takes it over.
    const auto bytes = "prefix" + pack (content, Format::scrambledKind);
    auto stream = std::make_unique<juce::MemoryInputStream> (bytes.data(), bytes.size(), false);

    EXPECT_FALSE (Format::isMetaFile (*stream));
    EXPECT_EQ (stream->getPosition(), 0);

    stream->setPosition (6);
    EXPECT_TRUE (Format::isMetaFile (*stream));
    EXPECT_EQ (stream->getPosition(), 6);

    auto decoded = Format::read (std::move (stream));
    ASSERT_NE (decoded, nullptr);
    EXPECT_EQ (decoded->getPosition(), 0);
    EXPECT_TRUE (sameBytes (readRest (*decoded), content));
}

TEST (MetaFileFormat, PassesOtherStreamsThroughUnchanged)
{
    EXPECT_EQ (Format::wrapIfMetaFile (nullptr), nullptr);
    EXPECT_EQ (Format::read (nullptr), nullptr);

    const std::string text = "plain text, not a meta file";
    auto plain = std::make_unique<juce::MemoryInputStream> (text.data(), text.size(), false);
    // Taken before the move, so that the test can tell the very same stream object from a copy or
    // a wrapper with equal content.
    const auto* address = plain.get();
    auto passed = Format::wrapIfMetaFile (std::move (plain));
    EXPECT_EQ (passed.get(), address);
    EXPECT_EQ (passed->getPosition(), 0);

    // The magic alone is too short to be a meta file; with a version byte it
    // is one, but an invalid one.
    const std::string magicOnly = "\xC1\x2A\xD1\xE0";
    auto shortStream = std::make_unique<juce::MemoryInputStream> (magicOnly.data(), magicOnly.size(), false);
    EXPECT_FALSE (Format::isMetaFile (*shortStream));
    EXPECT_NE (Format::wrapIfMetaFile (std::move (shortStream)), nullptr);
    EXPECT_EQ (open (magicOnly + '\x03'), nullptr);
}

TEST (MetaFileFormat, ReadsHandBuiltFilesOfEveryVersion)
{
    const auto content = randomBytes (2500, 11);
    // The seed asks for 7 bytes of padding throughout, apart from the plain first case. Only the
    // version 3 files supply them; the older versions have none, so a reader that took off 7 bytes
    // there would lose the end of the content.
    const struct
    {
        const char* what;
        std::uint8_t version;
        std::uint16_t kind;
        std::uint32_t seed;
        std::string padding;
    } cases[] = {
        { "version 3, plain header, raw", 3, Format::rawKind, 0, "" },
        { "version 3, scrambled, padded", 3, Format::scrambledKind, seedWithPadding7, "PADDING" },
        { "version 3, compressed, padded", 3, Format::compressedKind, seedWithPadding7, "PADDING" },
        { "version 2 ignores the padding field", 2, Format::scrambledKind, seedWithPadding7, "" },
        { "version 0, compressed", 0, Format::compressedKind, seedWithPadding7, "" },
        { "version 1, payload XORed with the text byte", 1, Format::scrambledKind, seedWithPadding7, "" },
        { "version 1, plain zlib payload", 1, Format::compressedKind, seedWithPadding7, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HandBuilt file;
        file.version = c.version;
        file.kind = c.kind;
        file.seed = c.seed;
        file.content = content;
        file.comment = "note";
        file.padding = c.padding;

        auto stream = open (file.bytes());
        ASSERT_NE (stream, nullptr);
        // The cast shows that the stream was decoded rather than passed through, and gives access
        // to the name and comment.
        const auto* meta = dynamic_cast<Format::MetaFileStream*> (stream.get());
        ASSERT_NE (meta, nullptr);
        EXPECT_EQ (meta->getFileName(), "hand.txt");
        EXPECT_EQ (meta->getComment(), "note");
        EXPECT_TRUE (sameBytes (readRest (*stream), content));

        // The stream stands at its end here, so this is a backward seek, tried for every version
        // and kind in the table.
        ASSERT_TRUE (stream->setPosition (1234));
        EXPECT_TRUE (sameBytes (readRest (*stream), content.substr (1234)));
    }
}

TEST (MetaFileFormat, RefusesHeadersWhoseFieldsDoNotAddUp)
{
    // The defaults give a raw version 3 file with a plain header. It has to decode first, or the
    // refusals below would prove nothing about the altered fields.
    HandBuilt valid;
    valid.content = "0123456789";
    ASSERT_NE (decode (valid.bytes()), nullptr);

    // 2^63 - 4 is the smallest length that overflows once the 4 trailer bytes are added. In the
    // padding case the low bits of the seed ask for 200 bytes while the payload holds 10.
    const struct
    {
        const char* what;
        void (*alter) (HandBuilt&);
    } cases[] = {
        { "version 4", [] (HandBuilt& f) { f.version = 4; } },
        { "unknown kind", [] (HandBuilt& f) { f.kind = 3; } },
        // Lengths that wrap when added up instead of being compared with what is left.
        { "payload length -4 standing in for the trailer",
          [] (HandBuilt& f)
          {
              // With no content and no trailer nothing follows the header, and -4 plus a 4-byte
              // trailer is also 0. A check of the sum alone would accept this file.
              f.content.clear();
              f.withTrailer = false;
              f.payloadLengthField = -4;
          } },
        { "payload length -1", [] (HandBuilt& f) { f.payloadLengthField = -1; } },
        { "payload length 2^63 - 1", [] (HandBuilt& f) { f.payloadLengthField = int64Max; } },
        { "payload length 2^63 - 4", [] (HandBuilt& f) { f.payloadLengthField = int64Max - 3; } },
        { "payload length -2^63", [] (HandBuilt& f) { f.payloadLengthField = int64Min; } },
        { "padding longer than the payload", [] (HandBuilt& f) { f.seed = (1u << 14) | 200u; } },
        { "compressed content longer than deflate can give",
          [] (HandBuilt& f)
          {
              f.kind = Format::compressedKind;
              f.contentLengthField = int64Max;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case alters its own copy, so changes don't add up from one case to the next.
        auto file = valid;
        c.alter (file);
        EXPECT_EQ (decode (file.bytes()), nullptr);
    }
}

TEST (MetaFileFormat, NeverChecksTrailerOrDigest)
{
    const auto content = randomBytes (500, 8);
    auto packed = pack (content, Format::scrambledKind);
    // The last byte belongs to the trailer. XOR with 0xFF flips every bit, so the byte is certain
    // to differ.
    packed.back() = static_cast<char> (packed.back() ^ 0xFF);
    // The digest covers offsets 19 to 50 of the file.
    packed[30] = static_cast<char> (packed[30] ^ 0xFF); // inside the digest

    auto stream = open (packed);
    ASSERT_NE (stream, nullptr);
    EXPECT_TRUE (sameBytes (readRest (*stream), content));
}

TEST (MetaFileFormat, AutomaticKindFollowsTheExtension)
{
    // The match is case-sensitive and takes the extension from the last part of the path:
    // settings.JSON and dir.json/file both end up scrambled.
    const struct
    {
        const char* fileName;
        std::uint16_t kind;
    } cases[] = {
        { "settings.json", Format::compressedKind }, { "init.lua", Format::compressedKind },
        { "a.preset", Format::compressedKind },      { "b/c.sampleset", Format::compressedKind },
        { "settings.JSON", Format::scrambledKind },  { "no_extension", Format::scrambledKind },
        { "image.png", Format::scrambledKind },      { "dir.json/file", Format::scrambledKind },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        juce::MemoryOutputStream out;
        juce::MemoryInputStream in ("text", 4, false);
        ASSERT_TRUE (Format::writeFile (out, in, { c.fileName, {}, Format::automaticKind, {} }));

        auto stream = decode (stringOf (out.getMemoryBlock()));
        ASSERT_NE (stream, nullptr);
        EXPECT_EQ (stream->getKind(), c.kind);
        EXPECT_EQ (readRest (*stream), "text");
    }
}

/** Accepts a fixed number of bytes, then refuses; optionally refuses to seek. */
class LimitedOutputStream final : public juce::OutputStream
{
public:
    LimitedOutputStream (size_t limit, bool canSeek) : budget (limit), seekable (canSeek) {}

    void flush() override {}
    bool setPosition (juce::int64 p) override { return seekable && inner.setPosition (p); }
    juce::int64 getPosition() override { return inner.getPosition(); }
    // A write that doesn't fit is refused whole and leaves the budget as it was. Seeking back
    // gives nothing back either, so overwriting earlier bytes costs budget again.
    bool write (const void* data, size_t size) override
    {
        if (size > budget)
            return false;
        budget -= size;
        return inner.write (data, size);
    }

private:
    juce::MemoryOutputStream inner;
    size_t budget;
    bool seekable;
};

TEST (MetaFileFormat, WriterReportsEveryFailureAsFalse)
{
    const auto content = randomBytes (longContentSize, 4);
    const auto fullSize = pack (content, Format::scrambledKind).size();

    for (const auto kind : { Format::rawKind, Format::scrambledKind, Format::compressedKind })
    {
        // The limits cut the output at different stages, from the very first bytes to close to the
        // end. With the one-letter name the header takes 64 bytes, so 20 ends inside it and 70
        // just after it.
        for (const size_t limit :
             { size_t { 0 }, size_t { 3 }, size_t { 20 }, size_t { 70 }, size_t { 2000 }, fullSize - 300 })
        {
            SCOPED_TRACE ("kind " + std::to_string (kind) + ", limit " + std::to_string (limit));
            LimitedOutputStream out (limit, true);
            juce::MemoryInputStream in (content.data(), content.size(), false);
            EXPECT_FALSE (Format::write (out, in, { "x", {}, kind, {} }));
        }
    }

    // The budget of 1048576 bytes is far more than the file needs, so only the refused seek can
    // make this write fail.
    LimitedOutputStream unseekable (1 << 20, false);
    juce::MemoryInputStream in (content.data(), content.size(), false);
    EXPECT_FALSE (Format::write (unseekable, in, { "x", {}, Format::rawKind, {} }));

    juce::MemoryOutputStream out;
    juce::MemoryInputStream small ("abc", 3, false);
    EXPECT_FALSE (Format::write (out, small, { "x", {}, 7, {} }));
    // Text lengths are stored in 16 bits: 65536 would wrap to 0, while 65535, tried last, is the
    // largest that fits.
    EXPECT_FALSE (Format::write (out, small, { juce::String::repeatedString ("n", 65536), {}, Format::rawKind, {} }));
    EXPECT_FALSE (Format::write (out, small, { "x", juce::String::repeatedString ("c", 65536), Format::rawKind, {} }));
    EXPECT_TRUE (Format::write (out, small, { juce::String::repeatedString ("n", 65535), {}, Format::rawKind, {} }));
}

/** A source that does not know its length. */
class UnknownLengthStream final : public juce::InputStream
{
public:
    // Keeps a reference to the caller's bytes, not a copy, so the string has to outlive the
    // stream.
    explicit UnknownLengthStream (const std::string& bytes) : inner (bytes.data(), bytes.size(), false) {}

    juce::int64 getTotalLength() override { return -1; }
    bool isExhausted() override { return inner.isExhausted(); }
    int read (void* dest, int size) override { return inner.read (dest, size); }
    juce::int64 getPosition() override { return inner.getPosition(); }
    bool setPosition (juce::int64 p) override { return inner.setPosition (p); }

private:
    juce::MemoryInputStream inner;
};

TEST (MetaFileFormat, WritesContentOfUnknownLengthAndAGivenDigest)
{
    const auto content = randomBytes (3000, 6);
    // A digest that is passed in has to come back as it is, even though it isn't the hash of this
    // content. The round-trip test covers the case where none is given.
    Format::Digest given {};
    given.fill (0x42);

    for (const auto kind : { Format::rawKind, Format::scrambledKind, Format::compressedKind })
    {
        SCOPED_TRACE ("kind " + std::to_string (kind));
        juce::MemoryOutputStream out;
        UnknownLengthStream in (content);
        ASSERT_TRUE (Format::write (out, in, { "x", {}, kind, given }));

        auto stream = decode (stringOf (out.getMemoryBlock()));
        ASSERT_NE (stream, nullptr);
        EXPECT_EQ (stream->getDigest(), given);
        EXPECT_TRUE (sameBytes (readRest (*stream), content));
    }
}

// Files already stored depend on the scrambling constants and the layout: a
// file written once must read the same forever, and the writer must keep
// producing those bytes.
TEST (MetaFileFormat, ScramblingConstantsStayFixed)
{
    // Written once by Format::write with juce::Random (26) as the generator.
    const char stored[] =
        "\x8d\x2b\xe2\x24\x41\xd9\x42\x46\x7f\x83\xa4\xb2\xfa\x74\x9f\x01\x80\x98\x00\x6a\xc3\xd5\x16\xa1\x28\xe2"
        "\x5f\x92\x8c\xf5\x67\x5b\xab\x13\x4b\x4d\xc4\x6d\xdf\xad\x9f\x1b\xed\x0a\xf8\xb6\xd3\xa6\x75\x05\x09\x9a"
        "\x71\xd0\x1d\x2d\x07\x1a\xe5\x72\x95\xb9\xac\x1a\xb5\x86\xdf\x52\xfb\xd2\x84\x34\x36\x1f\x62\x41\xa5\x2f"
        "\xba\x2e\x3a\x1b\xaf\x84\xdc\x95\x00\xbf\xa1\xc1\x5f\xe4\x76\x98\x43\x66\xd0\x01\xa2\xf4\xf4\x79\x9b";
    // The size is passed explicitly because the array contains zero bytes, and reduced by one
    // because the literal's closing zero would count as an extra byte and make the reader refuse
    // the file.
    auto stream = decode ({ stored, sizeof (stored) - 1 });
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (stream->getFileName(), "golden.txt");
    EXPECT_EQ (readRest (*stream), "Scrambled, not encrypted.");

    const auto content = randomBytes (longContentSize, 2024);
    juce::MemoryOutputStream out;
    juce::MemoryInputStream in (content.data(), content.size(), false);
    // A fixed generator makes the writer's random choices repeatable. Together with the seeded
    // content it fixes the whole output, so that one hash can stand for every byte.
    juce::Random generator (77);
    ASSERT_TRUE (Format::write (out, in, { "long.bin", "comment", Format::scrambledKind, {} }, generator));
    EXPECT_EQ (juce::SHA256 (out.getData(), out.getDataSize()).toHexString(),
               "85809989a9ef1f32b20ce08c457fbddc773ef3ddfe2b476be38c268c74ed8a50");
}
} // namespace
