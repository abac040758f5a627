#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace tolvin
{
/** The meta file container: a header with magic, version, kind, the
    content's length and SHA-256, a file name and a comment, then the content
    stored raw, scrambled, or zlib-compressed and scrambled.

    Reading is transparent: wrapIfMetaFile replaces a stream that holds a meta
    file by a stream of its decoded content, with seeking. The reader refuses
    anything whose lengths do not add up exactly, and never throws. Scrambling
    is obfuscation, not protection (see meta_file_keystream.h). All numbers in
    the file are little-endian. */
class TolvinMetaFileFormat
{
public:
    /** A SHA-256 digest. */
    using Digest = std::array<std::uint8_t, 32>;

    /** How the content is stored. */
    static constexpr std::uint16_t rawKind = 0;
    static constexpr std::uint16_t scrambledKind = 1;
    static constexpr std::uint16_t compressedKind = 2;
    /** Asks writeFile to choose by the file name's extension. */
    static constexpr std::uint16_t automaticKind = 65535;

    /** What the writer stores beside the content. */
    struct MetaFileInfo
    {
        /** The file's name (under 65,536 UTF-8 bytes); its extension picks the automatic kind. */
        juce::String fileName;
        /** A free text (under 65,536 UTF-8 bytes). */
        juce::String comment;
        /** rawKind, scrambledKind, compressedKind or automaticKind. */
        std::uint16_t kind = automaticKind;
        /** The content's SHA-256; computed by the writer when absent. */
        std::optional<Digest> digest;
    };

    /** The decoded content of a meta file; owns the stream it reads from. */
    class MetaFileStream : public juce::InputStream
    {
    public:
        /** The stored file name. */
        virtual juce::String getFileName() const = 0;
        /** The stored comment. */
        virtual juce::String getComment() const = 0;
        /** How the content was stored. */
        virtual std::uint16_t getKind() const = 0;
        /** The SHA-256 stored in the header; the reader does not check it. */
        virtual const Digest& getDigest() const = 0;
    };

    /** True when the stream, from its position, holds the meta file magic and
        at least 5 bytes; the position is put back. */
    static bool isMetaFile (juce::InputStream& stream);

    /** Decodes the meta file that starts at the stream's position. Returns
        null (destroying the stream) when it is not a valid meta file. */
    static std::unique_ptr<MetaFileStream> read (std::unique_ptr<juce::InputStream> source);

    /** Null stays null; a meta file becomes what read gives (null when it is
        invalid); any other stream comes back unchanged. */
    static std::unique_ptr<juce::InputStream> wrapIfMetaFile (std::unique_ptr<juce::InputStream> stream);

    /** Resolves automaticKind by the file name's extension (".lua", ".json",
        ".preset" and ".sampleset" are compressed, anything else scrambled),
        then writes as write does. */
    static bool writeFile (juce::OutputStream& output, juce::InputStream& content, MetaFileInfo info);
    /** As above, drawing the seed and padding from the given generator, so
        that a build can write the same bytes every time. */
    static bool writeFile (juce::OutputStream& output, juce::InputStream& content, MetaFileInfo info,
                           juce::Random& generator);

    /** Writes one meta file of the content (from its position to its end) at
        the output's position. The output must allow setting its position.
        Returns false, with what was written left in place, on the first
        failed write or seek, or for a kind or text the format cannot hold. */
    static bool write (juce::OutputStream& output, juce::InputStream& content, const MetaFileInfo& info);
    /** As above, drawing the seed and padding from the given generator. */
    static bool write (juce::OutputStream& output, juce::InputStream& content, const MetaFileInfo& info,
                       juce::Random& generator);
};
} // namespace tolvin
