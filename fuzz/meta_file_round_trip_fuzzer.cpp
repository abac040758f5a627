// Writes arbitrary content as a meta file of each kind and reads it back:
// the content, the digest and reads after a seek must come back exactly.
#include "foundation/meta_file_format.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
using Format = tolvin::TolvinMetaFileFormat;

void require (bool condition)
{
    if (! condition)
        std::abort();
}

std::string readAll (juce::InputStream& stream)
{
    std::string bytes;
    char buffer[4096];
    for (int n; (n = stream.read (buffer, sizeof (buffer))) > 0;)
        bytes.append (buffer, static_cast<size_t> (n));
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;

    // The first eight bytes seed the writer and choose where to seek.
    juce::int64 seed = 0;
    for (int i = 0; i < 8; ++i)
        seed = (seed << 8) | data[i];

    const std::string content (reinterpret_cast<const char*> (data + 8), size - 8);
    const auto digest = juce::SHA256 (content.data(), content.size()).getRawData();

    for (const auto kind : { Format::rawKind, Format::scrambledKind, Format::compressedKind })
    {
        juce::MemoryOutputStream out;
        juce::MemoryInputStream in (content.data(), content.size(), false);
        juce::Random generator (seed);
        require (Format::write (out, in, { "fuzz.bin", "comment", kind, {} }, generator));

        auto stream =
            Format::read (std::make_unique<juce::MemoryInputStream> (out.getData(), out.getDataSize(), false));
        require (stream != nullptr);
        require (stream->getKind() == kind && stream->getFileName() == "fuzz.bin");
        require (std::equal (stream->getDigest().begin(), stream->getDigest().end(),
                             static_cast<const std::uint8_t*> (digest.getData())));
        require (readAll (*stream) == content);

        const auto position = static_cast<size_t> (static_cast<std::uint64_t> (seed) % (content.size() + 1));
        require (stream->setPosition (static_cast<juce::int64> (position)));
        require (readAll (*stream) == content.substr (position));
    }

    return 0;
}
