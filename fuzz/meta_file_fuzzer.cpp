// Feeds arbitrary bytes to the meta file reader. Besides the sanitizers'
// findings it checks that a decoded stream gives the same bytes again after
// seeking back or skipping, and that a window's length is what it delivers.
#include "foundation/meta_file_format.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
using Format = tolvin::TolvinMetaFileFormat;

// Enough for any input the fuzzer makes to decompress fully, bounded so that
// a run stays fast.
constexpr size_t readLimit = 1 << 20;

void require (bool condition)
{
    if (! condition)
        std::abort();
}

std::string readUpTo (juce::InputStream& stream, size_t limit)
{
    std::string bytes;
    char buffer[4096];

    while (bytes.size() < limit)
    {
        const auto wanted = static_cast<int> (std::min (sizeof (buffer), limit - bytes.size()));
        const auto n = stream.read (buffer, wanted);
        if (n <= 0)
            break;
        bytes.append (buffer, static_cast<size_t> (n));
    }

    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    juce::MemoryInputStream probe (data, size, false);
    const bool isMetaFile = Format::isMetaFile (probe);
    require (probe.getPosition() == 0);

    auto stream = Format::read (std::make_unique<juce::MemoryInputStream> (data, size, false));
    if (stream == nullptr)
        return 0;

    require (isMetaFile);
    require (stream->getFileName().getNumBytesAsUTF8() <= size);
    require (stream->getComment().getNumBytesAsUTF8() <= size);

    const auto whole = readUpTo (*stream, readLimit);
    if (stream->getKind() != Format::compressedKind && whole.size() < readLimit)
        require (static_cast<juce::int64> (whole.size()) == stream->getTotalLength() && stream->isExhausted());

    const auto middle = whole.size() / 2;
    require (stream->setPosition (static_cast<juce::int64> (middle)));
    require (readUpTo (*stream, whole.size() - middle) == whole.substr (middle));

    require (stream->setPosition (0));
    stream->skipNextBytes (static_cast<juce::int64> (middle));
    require (readUpTo (*stream, whole.size() - middle) == whole.substr (middle));
    return 0;
}
