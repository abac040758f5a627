// tolvin-wav-probe ramp OUT.wav FRAMES RATE [mono]
// tolvin-wav-probe impulse OUT.wav FRAMES RATE AT...
// tolvin-wav-probe print FILE FRAME...
//
// The end-to-end checks' helper for audio files. "ramp" writes a stereo
// 32-bit float WAV whose frame i holds i / 65536 on the left and -i / 65536 on
// the right (exact in float), or with "mono" only the left channel. "impulse"
// writes a stereo 32-bit float WAV of zeros but for 1 on both channels at
// each frame AT (inside the file). "print" reads an audio file and prints its
// format, "C channels, R Hz, B-bit float|integer, N frames", then a line
// "FRAME: LEFT RIGHT" (every channel, shortest exact text) for each frame asked.
//
// Exit status: 0 when done, 1 when a file cannot be read or written or a frame
// lies outside the file, 2 for a wrong command line.

#include "audio_files/audio_file_formats.h"
#include "tools/graph_run/float_wav_file.h"

#include <algorithm>
#include <iostream>
#include <sstream>

namespace
{
constexpr int done = 0, failed = 1, wrongUsage = 2;
constexpr const char* usage = "usage: tolvin-wav-probe ramp OUT.wav FRAMES RATE [mono]\n"
                              "       tolvin-wav-probe impulse OUT.wav FRAMES RATE AT...\n"
                              "       tolvin-wav-probe print FILE FRAME...\n";
constexpr float rampStep = 1.0f / 65536.0f;

bool isCount (const juce::String& text)
{
    return text.isNotEmpty() && text.length() < 10 && text.containsOnly ("0123456789");
}

int writeSamples (const juce::File& target, const juce::AudioBuffer<float>& samples, double sampleRate)
{
    const auto result = tolvin::graph_run::writeFloatWavAtomically (
        target, sampleRate, samples.getNumChannels(),
        [&] (juce::AudioFormatWriter& writer)
        { return writer.writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()); });
    if (result.failed())
        std::cerr << result.getErrorMessage() << '\n';
    return result.wasOk() ? done : failed;
}

int writeRamp (const juce::File& target, int frames, double sampleRate, int numChannels)
{
    juce::AudioBuffer<float> ramp (numChannels, frames);
    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < frames; ++i)
            ramp.setSample (channel, i, static_cast<float> (channel == 0 ? i : -i) * rampStep);
    return writeSamples (target, ramp, sampleRate);
}

int writeImpulses (const juce::File& target, int frames, double sampleRate, const juce::StringArray& at)
{
    juce::AudioBuffer<float> impulses (2, frames);
    impulses.clear();
    for (const auto& frame : at)
        for (int channel = 0; channel < impulses.getNumChannels(); ++channel)
            impulses.setSample (channel, frame.getIntValue(), 1.0f);
    return writeSamples (target, impulses, sampleRate);
}

// The shortest text that reads back as the same float.
std::string exactText (float value)
{
    for (int digits = 1;; ++digits)
    {
        std::ostringstream text;
        text.precision (digits);
        text << value;
        if (std::stof (text.str()) == value)
            return text.str();
    }
}

int print (const juce::File& file, const juce::StringArray& frames)
{
    std::unique_ptr<juce::AudioFormatReader> reader (tolvin::AudioFileData::Formats::get()->createReaderFor (file));
    if (reader == nullptr)
    {
        std::cerr << "Cannot read '" << file.getFullPathName() << "'\n";
        return failed;
    }
    const auto length = static_cast<int> (reader->lengthInSamples);
    std::cout << reader->numChannels << " channels, " << reader->sampleRate << " Hz, " << reader->bitsPerSample
              << "-bit " << (reader->usesFloatingPointData ? "float" : "integer") << ", " << length << " frames\n";
    juce::AudioBuffer<float> samples (static_cast<int> (reader->numChannels), length);
    reader->read (&samples, 0, length, 0, true, true);
    for (const auto& frame : frames)
    {
        const int index = frame.getIntValue();
        if (index >= length)
        {
            std::cerr << "No frame " << index << '\n';
            return failed;
        }
        std::cout << index << ':';
        for (int channel = 0; channel < samples.getNumChannels(); ++channel)
            std::cout << ' ' << exactText (samples.getSample (channel, index));
        std::cout << '\n';
    }
    return done;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));
    const auto here = juce::File::getCurrentWorkingDirectory();

    const bool mono = arguments.size() == 5 && arguments[4] == "mono";
    if ((arguments.size() == 4 || mono) && arguments[0] == "ramp" && isCount (arguments[2]) && isCount (arguments[3]))
        return writeRamp (here.getChildFile (arguments[1]), arguments[2].getIntValue(), arguments[3].getIntValue(),
                          mono ? 1 : 2);

    const juce::StringArray at (arguments.begin() + std::min (4, arguments.size()), std::max (0, arguments.size() - 4));
    const auto insideTheFile = [&] (const juce::String& frame)
    { return isCount (frame) && frame.getIntValue() < arguments[2].getIntValue(); };
    if (arguments.size() >= 5 && arguments[0] == "impulse" && isCount (arguments[2]) && isCount (arguments[3])
        && std::all_of (at.begin(), at.end(), insideTheFile))
        return writeImpulses (here.getChildFile (arguments[1]), arguments[2].getIntValue(), arguments[3].getIntValue(),
                              at);

    const juce::StringArray frames (arguments.begin() + std::min (2, arguments.size()),
                                    std::max (0, arguments.size() - 2));
    if (arguments.size() >= 3 && arguments[0] == "print" && std::all_of (frames.begin(), frames.end(), isCount))
        return print (here.getChildFile (arguments[1]), frames);

    std::cerr << usage;
    return wrongUsage;
}
