// Our half-band oversampler against juce::dsp::Oversampling<float> built from
// the same number of equiripple half-band FIR stages, each designed for the
// transition band of our stage at that rate and the same -100 dB stop band:
// stereo at 48 kHz in blocks of 128 base-rate samples, one to five stages,
// the way up and the way down timed apart. Each case times both in
// alternating batches, so that both see the same load on the machine, and
// reports per block "ours" and "JUCE" (seconds, shown scaled) and "ratio"
// (ours / JUCE's time; below 1 is the goal), with each chain's round-trip
// latency in base-rate samples ("latency_ours", "latency_JUCE"). The Time
// column covers one batch of each.
#include "bench/batch_comparison.h"
#include "tests/dsp/blocks/half_band_chain.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr std::uint32_t blockLength = 128;
constexpr std::uint32_t numChannels = 2;

/** Our chain and JUCE's for one stage count, with stereo base-rate and
    high-rate buffers of noise. */
struct Chains
{
    explicit Chains (std::uint32_t numStages)
        : ours (sampleRate, numStages, numChannels, blockLength), theirs (numChannels), base (numChannels, blockLength),
          high (numChannels, static_cast<int> (blockLength << numStages))
    {
        // Our stage s runs at 2^(s + 1) times the base rate with its transition
        // band between 17 kHz and the fast rate's half less 17 kHz.
        for (std::uint32_t s = 0; s < numStages; ++s)
        {
            const auto fastRate = std::ldexp (static_cast<float> (sampleRate), static_cast<int> (s) + 1);
            const auto passEdge = std::min (fastRate * 0.225f, tolvin::test::HalfBandChain::passBandHz);
            const auto width = (fastRate * 0.5f - 2.0f * passEdge) / fastRate;
            theirs.addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, width,
                                         tolvin::test::HalfBandChain::attenuationDb, width,
                                         tolvin::test::HalfBandChain::attenuationDb);
        }
        theirs.initProcessing (blockLength);

        juce::Random random (1);
        for (auto* buffer : { &base, &high })
            for (int c = 0; c < buffer->getNumChannels(); ++c)
                for (int i = 0; i < buffer->getNumSamples(); ++i)
                    buffer->setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

        baseBlock = juce::dsp::AudioBlock<float> (base);
        highBlock = juce::dsp::AudioBlock<float> (high);
    }

    tolvin::test::HalfBandChain ours;
    juce::dsp::Oversampling<float> theirs;
    juce::AudioBuffer<float> base, high;
    juce::dsp::AudioBlock<float> baseBlock, highBlock;
};

void report (benchmark::State& state, const Chains& chains, std::pair<double, double> seconds)
{
    const auto numStages = chains.ours.numStages;
    state.counters["ours"] = seconds.first;
    state.counters["JUCE"] = seconds.second;
    state.counters["ratio"] = seconds.first / seconds.second;
    state.counters["latency_ours"] = 2.0 * chains.ours.up.getLatencyInBaseSamples (numStages);
    state.counters["latency_JUCE"] = chains.theirs.getLatencyInSamples();
}

/** range(0) stages up: 128 stereo samples at 48 kHz to 128 × 2^stages. */
void Upsample (benchmark::State& state)
{
    Chains chains (static_cast<std::uint32_t> (state.range (0)));
    auto ours = [&] { chains.ours.up.processSamplesUp ({ chains.baseBlock, chains.highBlock }); };
    auto theirs = [&]
    { benchmark::DoNotOptimize (chains.theirs.processSamplesUp (juce::dsp::AudioBlock<const float> (chains.base))); };
    report (state, chains, tolvin::bench::timeInTurns (state, 64, ours, theirs));
}

/** range(0) stages down: 128 × 2^stages stereo samples back to 128 at 48 kHz. */
void Downsample (benchmark::State& state)
{
    Chains chains (static_cast<std::uint32_t> (state.range (0)));
    chains.theirs.processSamplesUp (juce::dsp::AudioBlock<const float> (chains.base));
    auto ours = [&] { chains.ours.down.processSamplesDown ({ chains.highBlock, chains.baseBlock }); };
    auto theirs = [&] { chains.theirs.processSamplesDown (chains.baseBlock); };
    report (state, chains, tolvin::bench::timeInTurns (state, 64, ours, theirs));
}
} // namespace

BENCHMARK (Upsample)->DenseRange (1, 5)->Unit (benchmark::kMicrosecond);
BENCHMARK (Downsample)->DenseRange (1, 5)->Unit (benchmark::kMicrosecond);
