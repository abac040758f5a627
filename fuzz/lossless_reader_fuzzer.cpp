// Opens arbitrary bytes as a ".zloq" file and reads from it at random places,
// as the sample cache and streaming do: opening never crashes, a refused file
// has its message, and a read writes exactly the frames asked for, nothing
// beyond them, with every frame at or beyond the length zero.
#include "audio_files/lossless_reader.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace
{
using tolvin::experimental::Lossless::AudioFormatReader;

constexpr int guard = 16;
constexpr size_t choiceBytes = 64;
constexpr int untouched = 0x5a5a5a5a;

[[noreturn]] void fail (const char* what)
{
    std::cerr << "lossless_reader_fuzzer: " << what << '\n';
    std::abort();
}

void readAt (AudioFormatReader& reader, FuzzedDataProvider& provider)
{
    const auto length = reader.lengthInSamples;
    const auto start = provider.ConsumeIntegralInRange<juce::int64> (0, length + 600);
    const auto count = provider.ConsumeIntegralInRange<int> (0, 5000);
    const auto offset = provider.ConsumeIntegralInRange<int> (0, 300);
    const auto numDest = provider.ConsumeIntegralInRange<int> (1, 2);
    const bool secondMissing = provider.ConsumeBool();

    std::vector<std::vector<int>> channels (
        2, std::vector<int> (static_cast<std::size_t> (offset + count + guard), untouched));
    int* pointers[] = { channels[0].data(), secondMissing ? nullptr : channels[1].data() };
    reader.readSamples (pointers, numDest, offset, start, count);

    for (int c = 0; c < numDest; ++c)
    {
        if (pointers[c] == nullptr)
            continue;
        const auto& channel = channels[static_cast<std::size_t> (c)];
        if (c >= static_cast<int> (reader.numChannels))
        {
            if (std::any_of (channel.begin(), channel.end(), [] (int v) { return v != untouched; }))
                fail ("a channel the file does not have was written");
            continue;
        }
        for (int i = 0; i < offset; ++i)
            if (channel[static_cast<std::size_t> (i)] != untouched)
                fail ("a frame before the offset was written");
        for (int i = offset + count; i < offset + count + guard; ++i)
            if (channel[static_cast<std::size_t> (i)] != untouched)
                fail ("a frame after the request was written");
        for (int i = 0; i < count; ++i)
            if (start + i >= length && channel[static_cast<std::size_t> (offset + i)] != 0)
                fail ("a frame beyond the length is not zero");
    }
    if (secondMissing && channels[1].front() != untouched)
        fail ("a missing channel was written");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    // The file, then the last bytes choose the reads, so that a seed is a file
    // with the choices appended.
    const auto numChoiceBytes = std::min<size_t> (size, choiceBytes);
    const auto fileSize = size - numChoiceBytes;
    AudioFormatReader reader (new juce::MemoryInputStream (data, fileSize, true));
    if (reader.getError())
    {
        if (reader.getError()->isEmpty())
            fail ("a refused file without a message");
        return 0;
    }
    if (reader.numChannels != 1 && reader.numChannels != 2)
        fail ("a file of other than one or two channels was opened");

    FuzzedDataProvider choices (data + fileSize, numChoiceBytes);
    const auto numReads = choices.ConsumeIntegralInRange<int> (1, 8);
    for (int i = 0; i < numReads; ++i)
        readAt (reader, choices);
    return 0;
}
