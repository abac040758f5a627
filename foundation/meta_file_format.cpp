/*
 * Writes content into a meta file and opens such a file as a stream of its decoded content.
 * Reading passes one source stream through openHeaderWindow, readHeader and openPayload: the seed
 * is picked out first, the header is read through the keystream it gives, and the source is left
 * where the payload starts. Writing happens in writeOrThrow, which scrambles the header with one
 * keystream and the payload with a second one, then goes back to fill in the fields it had to
 * leave empty. A failed step gives null when reading; when writing it throws WriteFail, which
 * write turns into false.
 */
#include "foundation/meta_file_format.h"

#include "foundation/meta_file_keystream.h"
#include "foundation/meta_file_streams.h"
#include "foundation/sha256.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <vector>

namespace tolvin
{
namespace
{
    using Digest = TolvinMetaFileFormat::Digest;

    // File layout, offsets from the meta file's first byte.
    constexpr std::array<std::uint8_t, 4> magic { 0xC1, 0x2A, 0xD1, 0xE0 };
    constexpr std::uint8_t currentVersion = 3;
    constexpr int versionOffset = 4;
    constexpr int kindOffset = 5;
    // Each offset is the one before plus the width of its field: 7 + 8 (length) = 15, + 4 (seed) =
    // 19, + 32 (digest) = 51, + 8 (payload length) = 59, then two 2-byte text lengths up to 63.
    constexpr int contentLengthOffset = 7;
    constexpr int seedOffset = 15;
    constexpr int digestOffset = 19;
    constexpr int payloadLengthOffset = 51;
    constexpr int fileNameLengthOffset = 59;
    constexpr int commentLengthOffset = 61;
    constexpr int fixedHeaderSize = 63;
    constexpr int trailerSize = 4;
    constexpr std::int64_t smallestUsefulSize = 5; // the magic and the version
    // The text lengths are stored in 16 bits; a text of 65,536 bytes would be stored as length 0,
    // so the writer refuses it.
    constexpr std::size_t maximumTextBytes = std::numeric_limits<std::uint16_t>::max();
    constexpr std::size_t paddingBlockSize = 512;
    constexpr int copyBlockSize = 8192;

    // Deflate cannot expand a byte of compressed data to more than 1032 bytes, so
    // a stated content length beyond that ratio contradicts its own payload.
    constexpr std::int64_t maximumDeflateRatio = 1032;

    // Versions that read like version 3 except for these differences.
    constexpr std::uint8_t byteXorVersion = 1; // payload XORed with the text byte, zlib payload plain
    // From this version on the stored payload length includes the padding, which readHeader
    // subtracts again.
    constexpr std::uint8_t firstPaddedVersion = 3;

    /** A write step that failed; caught by write, never seen by callers. */
    struct WriteFail : std::exception
    {
    };

    void require (bool succeeded)
    {
        if (! succeeded)
            throw WriteFail();
    }

    // A single read call must deliver all the bytes; a short read counts as failure. Size 0
    // succeeds without touching the stream, which is what an empty text needs.
    bool readExactly (juce::InputStream& stream, void* dest, int size)
    {
        return size == 0 || stream.read (dest, size) == size;
    }

    /** The stream through which the header reads plain: a window from the source's
        position to its end, unscrambled unless the stored seed is zero. */
    std::unique_ptr<WindowedInputStream> openHeaderWindow (juce::InputStream& source, std::uint32_t& seed)
    {
        const auto origin = source.getPosition();
        const auto left = source.getTotalLength() - origin;
        if (origin < 0 || left < 0)
            return nullptr;

        // The seed is stored plain even in a scrambled header, so it can be read before any
        // keystream exists. A stream shorter than 15 + 4 = 19 bytes, or one whose seed cannot be
        // read, keeps seed 0 and is treated as plain.
        seed = 0;
        std::array<std::uint8_t, 4> seedBytes {};
        if (left >= seedOffset + static_cast<std::int64_t> (seedBytes.size())
            && source.setPosition (origin + seedOffset)
            && readExactly (source, seedBytes.data(), static_cast<int> (seedBytes.size())))
            seed = juce::ByteOrder::littleEndianInt (seedBytes.data());

        // Must come before the window is built: KeystreamInputStream sets its keystream from the
        // source's position at construction.
        if (! source.setPosition (origin))
            return nullptr;

        if (seed == 0)
            return std::make_unique<WindowedInputStream> (source, origin, left);

        return std::make_unique<KeystreamInputStream> (source, origin, left, MetaFileSeed::fromSeed (seed));
    }

    bool startsWithMagic (juce::InputStream& header)
    {
        std::array<std::uint8_t, magic.size()> bytes {};
        return header.getTotalLength() >= smallestUsefulSize
               && readExactly (header, bytes.data(), static_cast<int> (bytes.size())) && bytes == magic;
    }

    /** The header fields, read and checked. */
    struct Header
    {
        std::uint8_t version = 0;
        std::uint16_t kind = 0;
        // Negative when the content stream could not tell the writer its length.
        std::int64_t contentLength = 0;
        MetaFileSeed seed;
        Digest digest {};
        std::int64_t payloadLength = 0; // without the padding
        juce::String fileName;
        juce::String comment;
    };

    // Undoes the textByte layer only; the keystream layer, if there is one, is already removed by
    // the header window. The size comes from a 16-bit field, so at most 65,535 bytes are
    // allocated.
    std::optional<juce::String> readText (juce::InputStream& header, int size)
    {
        std::vector<char> bytes (static_cast<std::size_t> (size));
        if (! readExactly (header, bytes.data(), size))
            return std::nullopt;

        for (auto& b : bytes)
            b = static_cast<char> (b ^ metaFileScrambling::textByte);

        // Built from the exact byte range: stored text is not trusted to be valid
        // UTF-8 or to hold a terminator.
        return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + size));
    }

    /** Reads the header from the source's position and leaves the source at the
        payload's first byte. */
    std::optional<Header> readHeader (juce::InputStream& source)
    {
        std::uint32_t seed = 0;
        auto window = openHeaderWindow (source, seed);
        if (window == nullptr || ! startsWithMagic (*window))
            return std::nullopt;

        std::array<std::uint8_t, fixedHeaderSize> fixed {};
        // startsWithMagic has already consumed the magic, so it is put in place by hand and the
        // other 63 - 4 = 59 bytes are read behind it. That way the offsets can index the array
        // directly.
        std::copy (magic.begin(), magic.end(), fixed.begin());
        const auto rest = fixedHeaderSize - static_cast<int> (magic.size());
        if (window->getNumBytesRemaining() < rest || ! readExactly (*window, fixed.data() + magic.size(), rest))
            return std::nullopt;

        Header header;
        header.version = fixed[versionOffset];
        if (header.version > currentVersion)
            return std::nullopt;

        header.kind = juce::ByteOrder::littleEndianShort (fixed.data() + kindOffset);
        header.contentLength =
            static_cast<std::int64_t> (juce::ByteOrder::littleEndianInt64 (fixed.data() + contentLengthOffset));
        // Taken from the plain seed found earlier: in a scrambled header, bytes 15 to 18 of the
        // array have gone through the keystream and no longer hold it.
        header.seed = MetaFileSeed::fromSeed (seed);
        std::copy_n (fixed.begin() + digestOffset, header.digest.size(), header.digest.begin());
        const auto storedPayloadLength =
            static_cast<std::int64_t> (juce::ByteOrder::littleEndianInt64 (fixed.data() + payloadLengthOffset));
        const int fileNameLength = juce::ByteOrder::littleEndianShort (fixed.data() + fileNameLengthOffset);
        const int commentLength = juce::ByteOrder::littleEndianShort (fixed.data() + commentLengthOffset);

        // The rest of the stream must hold exactly the texts, the payload and the
        // trailer. Compared by subtraction from what is left, so that no stated
        // length can wrap the sum.
        const auto afterTexts = window->getNumBytesRemaining() - trailerSize - fileNameLength - commentLength;
        // With 1,000 bytes left after the fixed header, a 5-byte name and no comment, the stated
        // length must be 1,000 - 4 - 5 = 991; 990 or 992 is refused.
        if (afterTexts != storedPayloadLength)
            return std::nullopt;

        // Negative when the stream is too short for the texts and the trailer, or
        // when the padding is longer than what it pads.
        header.payloadLength = storedPayloadLength;
        // A stored length of 1,037 with padding 37 leaves 1,000 payload bytes.
        if (header.version >= firstPaddedVersion)
            header.payloadLength -= header.seed.padding;

        if (header.payloadLength < 0)
            return std::nullopt;

        // The comparison with the maximum divided by 1032 keeps the product from overflowing. For
        // 10 payload bytes a content length of 10,320 passes and 10,321 is refused; a negative,
        // unknown length passes.
        if (header.kind == TolvinMetaFileFormat::compressedKind
            && header.payloadLength < std::numeric_limits<std::int64_t>::max() / maximumDeflateRatio
            && header.contentLength > header.payloadLength * maximumDeflateRatio)
            return std::nullopt;

        // The texts are read in file order through the window, which moves the source itself;
        // after the comment the source stands at the payload.
        auto fileName = readText (*window, fileNameLength);
        auto comment = readText (*window, commentLength);
        if (! fileName || ! comment)
            return std::nullopt;

        header.fileName = std::move (*fileName);
        header.comment = std::move (*comment);
        return header;
    }

    /** The stream that decodes the payload at the source's position. */
    std::unique_ptr<juce::InputStream> openPayload (juce::InputStream& source, const Header& header)
    {
        const auto start = source.getPosition();
        const auto window = std::min<std::int64_t> (source.getTotalLength() - start, header.payloadLength);
        // Versions 0 and 2 take the keystream branches, like version 3.
        const bool byteXor = header.version == byteXorVersion;

        switch (header.kind)
        {
            case TolvinMetaFileFormat::rawKind: return std::make_unique<WindowedInputStream> (source, start, window);

            case TolvinMetaFileFormat::scrambledKind:
                if (byteXor)
                    return std::make_unique<ByteXorInputStream> (source, start, window, metaFileScrambling::textByte);
                return std::make_unique<KeystreamInputStream> (source, start, window, header.seed);

            case TolvinMetaFileFormat::compressedKind:
                // A version-1 zlib payload is plain, so the decompressor reads straight from the
                // source at its current position.
                if (byteXor)
                    return std::make_unique<MetaZlibInputStream> (source, header.contentLength);
                return std::make_unique<KeystreamZlibInputStream> (source, start, header.payloadLength, header.seed,
                                                                   header.contentLength);

            default: return nullptr;
        }
    }

    // Hands the stream calls to the decoding stream, so position and length are those of the
    // decoded content, not of the file.
    class MetaStreamImpl final : public TolvinMetaFileFormat::MetaFileStream
    {
    public:
        MetaStreamImpl (std::unique_ptr<juce::InputStream> ownedSource, std::unique_ptr<juce::InputStream> decoded,
                        Header h)
            : source (std::move (ownedSource)), inner (std::move (decoded)), header (std::move (h))
        {
        }

        juce::int64 getTotalLength() override { return inner->getTotalLength(); }
        bool isExhausted() override { return inner->isExhausted(); }
        int read (void* destBuffer, int maxBytesToRead) override { return inner->read (destBuffer, maxBytesToRead); }
        juce::int64 getPosition() override { return inner->getPosition(); }
        bool setPosition (juce::int64 newPosition) override { return inner->setPosition (newPosition); }
        void skipNextBytes (juce::int64 numBytesToSkip) override { inner->skipNextBytes (numBytesToSkip); }

        juce::String getFileName() const override { return header.fileName; }
        juce::String getComment() const override { return header.comment; }
        std::uint16_t getKind() const override { return header.kind; }
        const Digest& getDigest() const override { return header.digest; }

    private:
        // Declared before inner, which reads from it, so that it is destroyed after.
        const std::unique_ptr<juce::InputStream> source;
        const std::unique_ptr<juce::InputStream> inner;
        const Header header;
    };

    //==============================================================================
    std::uint16_t resolveKind (const TolvinMetaFileFormat::MetaFileInfo& info)
    {
        if (info.kind != TolvinMetaFileFormat::automaticKind)
            return info.kind;

        // The match is case-sensitive and includes the dot: a.json is compressed, while a.JSON and
        // a name without an extension are scrambled.
        static const juce::StringArray compressedExtensions { ".lua", ".json", ".preset", ".sampleset" };
        const auto extension = juce::File::getCurrentWorkingDirectory().getChildFile (info.fileName).getFileExtension();
        return compressedExtensions.contains (extension, false) ? TolvinMetaFileFormat::compressedKind
                                                                : TolvinMetaFileFormat::scrambledKind;
    }

    /** A fresh seed whose padding stays below the bound; never zero, which would
        mark a plain header. */
    std::uint32_t drawSeed (juce::Random& generator)
    {
        using namespace metaFileScrambling;

        for (;;)
        {
            // Two draws per round, in this order: the first gives the upper 18 bits, the second
            // the padding. A first draw of 0x12347FFF is cut to 0x12344000, and a second of 37
            // makes 0x12344025, which means period 1024 + 209 = 1233 and padding 37. Changing the
            // draws changes the bytes written with a given generator.
            auto seed = static_cast<std::uint32_t> (generator.nextInt());
            seed = (seed & ~paddingMask) | static_cast<std::uint32_t> (generator.nextInt (paddingBound));
            if (seed != 0)
                return seed;
        }
    }

    /** The writer's generator: one per thread, each seeded randomly, so that
        writers on different threads never share its state. */
    juce::Random& threadGenerator()
    {
        thread_local juce::Random generator;
        return generator;
    }

    void copyAll (juce::InputStream& from, juce::OutputStream& to)
    {
        std::vector<char> block (copyBlockSize);

        for (int n; (n = from.read (block.data(), copyBlockSize)) > 0;)
            require (to.write (block.data(), static_cast<std::size_t> (n)));
    }

    // Adds the textByte layer on a copy, since the string's own bytes must not change. The header
    // stream passed as out adds the keystream on top, and the reader removes the two layers in
    // reverse.
    void writeText (juce::OutputStream& out, const juce::String& text)
    {
        std::vector<char> bytes (text.toRawUTF8(), text.toRawUTF8() + text.getNumBytesAsUTF8());
        for (auto& b : bytes)
            b = static_cast<char> (b ^ metaFileScrambling::textByte);

        require (bytes.empty() || out.write (bytes.data(), bytes.size()));
    }

    void writePayload (juce::OutputStream& out, juce::InputStream& content, std::uint16_t kind,
                       const MetaFileSeed& seed)
    {
        if (kind == TolvinMetaFileFormat::rawKind)
        {
            copyAll (content, out);
            return;
        }

        // A stream of its own, not the header's: its keystream starts from offset 0 at the
        // payload's first byte, which is where openPayload starts the reader's.
        KeystreamOutputStream scrambler (out, seed);

        if (kind == TolvinMetaFileFormat::scrambledKind)
        {
            copyAll (content, scrambler);
        }
        else
        {
            // Window bits of 15 give zlib framing, the format the reader's decompressor is set to.
            // The compressor writes into the scrambler, so data is compressed first and scrambled
            // second.
            constexpr int defaultLevel = -1, zlibWindowBits = 15;
            juce::GZIPCompressorOutputStream compressor (scrambler, defaultLevel, zlibWindowBits);
            copyAll (content, compressor);
            compressor.flush(); // finishes the zlib stream
        }

        // The compressor's flush returns nothing, so a write that failed inside it shows only in
        // the scrambler's flag.
        require (! scrambler.hasFailed());
        out.flush();
    }

    void writePadding (juce::OutputStream& out, int padding, juce::Random& generator)
    {
        std::array<std::uint8_t, paddingBlockSize> block;

        for (auto left = static_cast<std::size_t> (padding); left > 0;)
        {
            const auto n = std::min (left, block.size());
            for (std::size_t i = 0; i < n; ++i)
                block[i] = static_cast<std::uint8_t> (static_cast<std::uint32_t> (generator.nextInt()) >> 24);

            require (out.write (block.data(), n));
            left -= n;
        }
    }

    void writeOrThrow (juce::OutputStream& out, juce::InputStream& content,
                       const TolvinMetaFileFormat::MetaFileInfo& info, juce::Random& generator)
    {
        using Format = TolvinMetaFileFormat;

        // automaticKind is refused here, so it must be resolved before. This check and the one on
        // the text lengths come before the first byte is written.
        require (info.kind == Format::rawKind || info.kind == Format::scrambledKind
                 || info.kind == Format::compressedKind);
        const auto fileNameLength = info.fileName.getNumBytesAsUTF8();
        const auto commentLength = info.comment.getNumBytesAsUTF8();
        require (fileNameLength <= maximumTextBytes && commentLength <= maximumTextBytes);

        const auto seedValue = drawSeed (generator);
        const auto seed = MetaFileSeed::fromSeed (seedValue);
        const auto origin = out.getPosition();
        const auto contentTotal = content.getTotalLength();
        const auto contentLength = contentTotal < 0 ? std::int64_t { -1 } : contentTotal - content.getPosition();

        KeystreamOutputStream header (out, seed);
        require (header.write (magic.data(), magic.size()));
        require (header.writeByte (static_cast<char> (currentVersion)));
        require (header.writeShort (static_cast<short> (info.kind)));
        require (header.writeInt64 (contentLength));

        // Written past the header stream, so that it stays readable without the keystream. The
        // header's keystream is then still at offset 15 while the output is at 19, which is why it
        // has to be re-synchronised.
        require (out.writeInt (static_cast<int> (seedValue)));
        header.setPosition (out.getPosition()); // only re-synchronises; a refusal is caught below

        // 59 - 19 = 40 zero bytes hold the place of the digest (32) and the payload length (8),
        // filled in at the end, when the payload's size is known.
        require (
            header.writeRepeatedByte (0, fileNameLengthOffset - digestOffset)); // room for digest and payload length
        require (header.writeShort (static_cast<short> (fileNameLength)));
        require (header.writeShort (static_cast<short> (commentLength)));
        writeText (header, info.fileName);
        writeText (header, info.comment);

        // Without a given digest the content is read once into memory to take it.
        juce::MemoryBlock buffered;
        // Reads from the memory block without copying it, so the block is declared first and
        // outlives it.
        std::optional<juce::MemoryInputStream> bufferedContent;
        auto digest = info.digest;
        if (! digest)
        {
            content.readIntoMemoryBlock (buffered);
            digest = sha256 (buffered.getData(), buffered.getSize());
            require (digest.has_value());
            bufferedContent.emplace (buffered, false);
        }

        const auto payloadStart = out.getPosition();
        writePayload (out, bufferedContent ? *bufferedContent : content, info.kind, seed);
        const auto payloadLength = out.getPosition() - payloadStart;

        writePadding (out, seed.padding, generator);

        // The trailer continues the header keystream from the end of the comment.
        require (header.write (magic.data(), magic.size()));

        const auto end = out.getPosition();
        // The jump goes to an output position, and the header stream moves its keystream to offset
        // 19 along with it. The digest and the length then fill offsets 19 to 58 exactly.
        require (header.setPosition (origin + digestOffset));
        require (header.write (digest->data(), digest->size()));
        require (header.writeInt64 (payloadLength + seed.padding));
        // Leaves the output behind the trailer, so that a caller can go on writing after the meta
        // file.
        require (out.setPosition (end));
    }
} // namespace

//==============================================================================
bool TolvinMetaFileFormat::isMetaFile (juce::InputStream& stream)
{
    const auto position = stream.getPosition();
    std::uint32_t seed = 0;
    auto header = openHeaderWindow (stream, seed);
    const bool result = header != nullptr && startsWithMagic (*header);
    // Needed for a match and a mismatch alike: wrapIfMetaFile either reads on from this position
    // or hands the stream back.
    stream.setPosition (position);
    return result;
}

std::unique_ptr<TolvinMetaFileFormat::MetaFileStream>
TolvinMetaFileFormat::read (std::unique_ptr<juce::InputStream> source)
{
    if (source == nullptr)
        return nullptr;

    auto header = readHeader (*source);
    if (! header)
        return nullptr;

    // The payload stream keeps a reference to the source. Moving the unique_ptr below hands over
    // ownership without moving the object, so the reference stays valid.
    auto payload = openPayload (*source, *header);
    if (payload == nullptr)
        return nullptr;

    return std::make_unique<MetaStreamImpl> (std::move (source), std::move (payload), std::move (*header));
}

std::unique_ptr<juce::InputStream> TolvinMetaFileFormat::wrapIfMetaFile (std::unique_ptr<juce::InputStream> stream)
{
    if (stream == nullptr || ! isMetaFile (*stream))
        return stream;

    // isMetaFile looks only at the size and the magic, so read can still return null here, for
    // example when the lengths do not add up.
    return read (std::move (stream));
}

bool TolvinMetaFileFormat::writeFile (juce::OutputStream& output, juce::InputStream& content, MetaFileInfo info)
{
    return writeFile (output, content, std::move (info), threadGenerator());
}

bool TolvinMetaFileFormat::writeFile (juce::OutputStream& output, juce::InputStream& content, MetaFileInfo info,
                                      juce::Random& generator)
{
    info.kind = resolveKind (info);
    return write (output, content, info, generator);
}

bool TolvinMetaFileFormat::write (juce::OutputStream& output, juce::InputStream& content, const MetaFileInfo& info)
{
    return write (output, content, info, threadGenerator());
}

bool TolvinMetaFileFormat::write (juce::OutputStream& output, juce::InputStream& content, const MetaFileInfo& info,
                                  juce::Random& generator)
{
    try
    {
        writeOrThrow (output, content, info, generator);
        return true;
    }
    catch (const WriteFail&)
    {
        return false;
    }
}
} // namespace tolvin
