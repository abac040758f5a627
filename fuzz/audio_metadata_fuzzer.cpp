// Reads arbitrary bytes as a WAV or an AIFF file's metadata, as sample loading
// does: reading never crashes or runs without bound, and what it gives keeps
// the rules of the data (markers sorted by offset, none on the loop's ends).
#include "audio_files/audio_file_data.h"

#include <cstdint>
#include <cstdlib>
#include <iostream>

namespace
{
[[noreturn]] void fail (const char* what)
{
    std::cerr << "audio_metadata_fuzzer: " << what << '\n';
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the name the file is opened under.
    const auto* hint = (data[0] & 1) != 0 ? "fuzz.aif" : "fuzz.wav";
    std::error_code error;
    const auto reader = tolvin::AudioFileData::createReader (
        std::make_unique<juce::MemoryInputStream> (data + 1, size - 1, false), hint, error);
    if (reader == nullptr)
        return 0;

    tolvin::AudioFileData audio;
    if (audio.readMetadata (*reader))
        return 0;
    for (std::size_t i = 0; i < audio.markers.size(); ++i)
    {
        const auto offset = audio.markers[i].offset;
        if (i > 0 && audio.markers[i - 1].offset > offset)
            fail ("markers out of order");
        if (offset == audio.loopStart || offset == audio.loopEnd)
            fail ("a marker on an end of the loop");
    }
    // A short read from the start, as a sample set's first window.
    audio.readSamples (*reader, 0, 256);
    return 0;
}
