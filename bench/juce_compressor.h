#pragma once

// The dynamics benchmarks' setting and their peer, juce::dsp::Compressor.
#include "bench/filter_comparison.h"

#include <juce_dsp/juce_dsp.h>

namespace tolvin::bench
{
/** Threshold -20 dB, ratio 4 (our slope 0.25), attack 5 ms, release 100 ms. */
constexpr double compressorThreshold = -20.0, compressorRatio = 4.0, compressorAttackMs = 5.0,
                 compressorReleaseMs = 100.0;

/** JUCE's compressor at that setting, prepared for stereo blocks of 128 samples at 48 kHz. */
inline void prepareJuceCompressor (juce::dsp::Compressor<float>& compressor)
{
    compressor.setThreshold (static_cast<float> (compressorThreshold));
    compressor.setRatio (static_cast<float> (compressorRatio));
    compressor.setAttack (static_cast<float> (compressorAttackMs));
    compressor.setRelease (static_cast<float> (compressorReleaseMs));
    compressor.prepare (stereoSpec);
}
} // namespace tolvin::bench
