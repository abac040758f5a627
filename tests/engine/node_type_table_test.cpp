#include "engine/node_type_table.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using namespace tolvin;

// Every node type the factory is to know by name, whichever subsystem brings it.
constexpr std::string_view namedNodeTypes[] = {
    "FixedSampleRate",
    "Oversampler",
    "DualMonoSplitter",
    "DualMonoMerger",
    "PassThru",
    "EventScript",
    "FrequencyStream",
    "VolumeStream",
    "FrequencyOffsetStream",
    "GlideOffset",
    "NoteGenerator",
    "PropertyStream",
    "EventMonitor",
    "Offset",
    "Gain",
    "LinearMapping",
    "DualLinearMapping",
    "LinearLoudnessGain",
    "Add",
    "Add3",
    "Add4",
    "Add5",
    "Multiply",
    "EqualPowerBlend",
    "LinearBlend",
    "Select",
    "MidSideEncoder",
    "MidSideDecoder",
    "LearnGain",
    "DecibelGain",
    "Clamp",
    "LFO",
    "Envelope",
    "Duration",
    "ExponentialEnvelope",
    "ExponentialEnvelopeAmp",
    "Polyphony",
    "KeyboardPolyphony",
    "SineOscillator",
    "BasicOscillator",
    "NoiseGenerator",
    "WhiteNoiseGenerator",
    "PinkNoiseGenerator",
    "GaussianWhiteNoiseGenerator",
    "MultiPointCurve",
    "StereoWidener",
    "PolynomialWaveshaper",
    "SineWavefolder",
    "Clipper",
    "AsymmetricTanhWaveshaper",
    "Sampler",
    "Convolution",
    "FeedforwardCompressor",
    "FeedbackCompressor",
    "UpwardCompressor",
    "DynamicPeakingEqualizer",
    "DynamicShelvingFilter",
    "GainRider",
    "EnvelopeFollower",
    "Expander",
    "SpectralTransientShaper",
    "BrickwallLimiter",
    "TransientShaper",
    "Maximizer",
    "StereoPanner",
    "LatencyTester",
    "Distortion",
    "ChorusFlanger",
    "PitchShifter",
    "Freeverb",
    "MatrixReverb",
    "BarberPolePhaser",
    "BitReducer",
    "SampleRateReducer",
    "Bitcrusher",
    "ParametricEnhancer",
    "SubharmonicSynthesizer",
    "StereoDelay",
    "StereoDelayLine",
    "BBDDelay",
    "BBDDelayLine",
    "StereoBBDDelayLine",
    "DelayLine",
    "IntegerDelayLine",
    "QuenbyCrossover",
    "DorrinL3Filter",
    "FixedSampleRateProcessorTester",
    "NeuralModeler",
    "Crossover2",
    "Crossover3",
    "Crossover4",
    "Crossover5",
    "LoudnessMeter",
    "SilenceDetector",
    "CircuitBentFilter",
    "LadderFilter",
    "ParametricEqualizer",
    "ButterworthFilter",
    "DCBlocker",
    "SVF::MultiModeFilter",
    "SVF::PeakingEqualizer",
    "SVF::ShelvingFilter",
    "SVF::ResonantLowPassFilter",
    "SVF::ResonantHighPassFilter",
    "BasicMeter",
    "GainMeter",
    "MultibandMeter",
};

// The three experimental envelope-curve processors, known only by their hashes.
constexpr std::uint64_t hashOnlyNodeTypes[] = { 0x52224F996D865C33, 0xDFCA312425B1978A, 0x2CC14E262B3EBA94 };

TEST (NodeTypeHash, MultipliesBy101OverSignedBytesAndTheTerminatingZero)
{
    EXPECT_EQ (getNodeTypeHash ("Add"), 0x40D9815u);
    EXPECT_EQ (getNodeTypeHash (""), 0u);
    EXPECT_NE (getNodeTypeHash ("add"), getNodeTypeHash ("Add"));

    // "é" is the bytes 0xC3 0xA9, which count as -61 and -87.
    const auto minus = [] (std::uint64_t n) { return std::uint64_t {} - n; };
    EXPECT_EQ (getNodeTypeHash ("\xC3\xA9"), (minus (61) * 101 + minus (87)) * 101);
}

TEST (NodeTypeHash, AllHundredAndTenNodeTypesAreDistinct)
{
    std::set<std::uint64_t> hashes (std::begin (hashOnlyNodeTypes), std::end (hashOnlyNodeTypes));
    for (const auto name : namedNodeTypes)
        hashes.insert (getNodeTypeHash (name));

    EXPECT_EQ (std::size (namedNodeTypes) + std::size (hashOnlyNodeTypes), 110u);
    EXPECT_EQ (hashes.size(), 110u);
}
} // namespace
