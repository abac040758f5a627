#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace tolvin::graph_run
{
/** Writes a WAV file of 32-bit float samples through writeFileAtomically:
    writeSamples gives the writer its samples and returns false on failure;
    readers of the target see the old file or the whole new one. */
juce::Result writeFloatWavAtomically (const juce::File& target, double sampleRate, int numChannels,
                                      const std::function<bool (juce::AudioFormatWriter&)>& writeSamples);
} // namespace tolvin::graph_run
