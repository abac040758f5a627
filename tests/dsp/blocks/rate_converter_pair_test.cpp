/*
 * Sends signals through a pair of sample rate converters as a processor with a fixed inner rate
 * would: the host block goes into the input converter, an optional step works on the fixed-rate
 * block, and the output converter brings it back to the host rate. Both converters read the pair's
 * table, and the second must fill the host block however many fixed-rate samples the first gave.
 * The tests judge the round trip by impulses, tones and noise. Converters carry state from block
 * to block, so each measurement starts on a newly configured pair.
 */
#include "dsp/blocks/rate_converter_pair.h"

#include "tests/support/case_name.h"
#include "tests/support/realtime_calls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace
{
using tolvin::dsp::RateConverterPair;
using Block = juce::dsp::AudioBlock<float>;
using ConstBlock = juce::dsp::AudioBlock<const float>;
using Context = juce::dsp::ProcessContextNonReplacing<float>;

/** What an owner does between the converters: sees or rewrites the fixed-rate block. */
using InnerStep = std::function<void (Block&)>;

// The 128 is the largest host block the pair is prepared for, and the tests here send no longer
// one.
void configure (RateConverterPair& pair, double hostRate, double fixedRate, std::uint32_t numChannels = 2)
{
    pair.configure ({ hostRate, 128, numChannels }, fixedRate, 16);
}

/** Runs the input through the pair as its owner would, in blocks of the given
    sizes (repeated), and returns the host-rate output. Every block must be
    delivered in full. */
juce::AudioBuffer<float> runPair (RateConverterPair& pair, const juce::AudioBuffer<float>& input,
                                  const std::vector<int>& blockSizes, const InnerStep& inner = {})
{
    juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples());
    output.clear();

    // b counts blocks and wraps round the list of sizes, which must therefore not be empty, while
    // start counts host samples. The last block is cut to what remains: 3000 samples in blocks of
    // 128 end with one of 56.
    for (std::size_t start = 0, b = 0; start < static_cast<std::size_t> (input.getNumSamples()); ++b)
    {
        const auto length = std::min (static_cast<std::size_t> (blockSizes[b % blockSizes.size()]),
                                      static_cast<std::size_t> (input.getNumSamples()) - start);
        Block fixed (pair.fixedBlock);
        const auto numFixed =
            pair.input.process (Context (ConstBlock (input).getSubBlock (start, length), fixed), pair.table);
        // Only the first numFixed samples belong to this block. The count can change between host
        // blocks of equal length, as 128 samples at 48 kHz give sometimes 118 and sometimes 117 at
        // 44100 Hz, so it has to come from the converter and not from a ratio worked out here.
        auto converted = fixed.getSubBlock (0, numFixed);
        // Calling an empty std::function throws, so a run without an inner step skips the call.
        if (inner)
            inner (converted);

        auto hostOut = Block (output).getSubBlock (start, length);
        // A non-fatal check, because googletest's ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_EQ (pair.output.process (Context (converted, hostOut), pair.table), length) << "at " << start;
        start += length;
    }
    return output;
}

// Works out each phase from the sample index in double precision, so no rounding error builds up
// over a long tone, and gives every channel the same samples.
juce::AudioBuffer<float> makeSine (double frequency, double sampleRate, int numSamples, int numChannels = 2)
{
    juce::AudioBuffer<float> sine (numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            sine.setSample (c, i, static_cast<float> (std::sin (2.0 * std::numbers::pi * frequency * i / sampleRate)));
    return sine;
}

// Covers samples[from, to), and needs from < to because the sum is divided by the length.
double rmsFrom (const float* samples, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (auto i = from; i < to; ++i)
        sum += static_cast<double> (samples[i]) * samples[i];
    return std::sqrt (sum / static_cast<double> (to - from));
}

// Takes an amplitude ratio, not a power ratio: 0.0001 gives -80 dB. A gain of 0 gives minus
// infinity, which still passes an upper limit.
double decibels (double gain)
{
    return 20.0 * std::log10 (gain);
}

TEST (RateConverterPair, EqualRatesConvertNothing)
{
    RateConverterPair pair;
    configure (pair, 48000.0, 48000.0);
    EXPECT_FALSE (pair.isConverting());
    EXPECT_EQ (pair.latency, 0u);
    EXPECT_EQ (pair.fixedBlock.getNumSamples(), 0);
}

// The latency is in host samples, while the two delays are in samples at the fixed rate, the input
// rate of the output converter.
struct LatencyCase
{
    const char* what;
    double hostRate, fixedRate;
    std::uint32_t latency, extraDelay;
    float fractionalDelay;
};

// The figures add up as 16 host samples plus 16 fixed-rate ones, rounded up to whole host samples.
// For 44100 Hz over 96 kHz that is 16 + 16 × 44100 / 96000 = 23.35, so 24. The 0.65 host samples
// gained by rounding are 1.41497 samples at 96 kHz, hence an extra delay of 1 and a fraction of
// 0.41497.
const LatencyCase latencyCases[] = {
    { "48 kHz over 44100 Hz", 48000.0, 44100.0, 34, 0, 0.5375f },
    { "44100 Hz over 48 kHz", 44100.0, 48000.0, 31, 0, 0.32653f },
    { "48 kHz over 96 kHz", 48000.0, 96000.0, 24, 0, 0.0f },
    { "44100 Hz over 96 kHz", 44100.0, 96000.0, 24, 1, 0.41497f },
    { "96 kHz over 48 kHz", 96000.0, 48000.0, 48, 0, 0.0f },
};

using RateConverterPairLatency = ::testing::TestWithParam<LatencyCase>;

// The latency the pair reports is where its impulse response peaks: the sinc
// path's own delay, the filter taken out (it adds group delay of its own),
// split into the output converter's whole and fractional delay.
TEST_P (RateConverterPairLatency, IsWhereTheSincPathPeaks)
{
    const auto& c = GetParam();
    RateConverterPair pair;
    configure (pair, c.hostRate, c.fixedRate, 1);
    EXPECT_EQ (pair.latency, c.latency);
    EXPECT_EQ (pair.output.extraDelay, c.extraDelay);
    EXPECT_NEAR (pair.output.fractionalDelay, c.fractionalDelay, 1e-4f);

    // Which converter has a filter depends on the direction of the rates, as only one that lowers
    // the rate filters. Releasing both serves every row of the table.
    pair.input.releaseFilter();
    pair.output.releaseFilter();

    constexpr int impulseAt = 300;
    juce::AudioBuffer<float> impulse (1, 1000);
    impulse.clear();
    impulse.setSample (0, impulseAt, 1.0f);
    const auto output = runPair (pair, impulse, { 128 });

    const auto* y = output.getReadPointer (0);
    // Compares magnitudes, since a sinc has negative lobes as well as its positive centre.
    const auto peak = std::max_element (y, y + 1000, [] (float a, float b) { return std::abs (a) < std::abs (b); });
    EXPECT_EQ (peak - y, impulseAt + static_cast<int> (c.latency));
    // A sinc read half a sample from its centre is only about 0.64, so this limit also shows that
    // the peak falls close to a whole host sample and has kept its sign.
    EXPECT_GT (*peak, 0.8f);
}

INSTANTIATE_TEST_SUITE_P (Cases, RateConverterPairLatency, ::testing::ValuesIn (latencyCases),
                          tolvin::test::NameFromWhat {});

// Without the filter the pair is a pure delay of its latency in the pass
// band: a 1 kHz tone comes back as the tone delayed by whole host samples.
TEST_P (RateConverterPairLatency, DelaysAToneByWholeHostSamples)
{
    const auto& c = GetParam();
    RateConverterPair pair;
    configure (pair, c.hostRate, c.fixedRate, 1);
    pair.input.releaseFilter();
    pair.output.releaseFilter();

    constexpr int length = 4000;
    const auto input = makeSine (1000.0, c.hostRate, length, 1);
    const auto output = runPair (pair, input, { 128 });

    double error = 0.0, signal = 0.0;
    // Starting at 500 leaves out the onset of the tone and keeps the index into the input from
    // going negative, the largest latency being 48.
    for (int i = 500; i < length; ++i)
    {
        const auto expected = input.getSample (0, i - static_cast<int> (c.latency));
        error += std::pow (output.getSample (0, i) - expected, 2);
        signal += expected * expected;
    }
    // The error is taken relative to the signal, so -80 dB allows a deviation of one part in 10000
    // in RMS.
    EXPECT_LT (decibels (std::sqrt (error / signal)), -80.0);
}

// Whatever the host's block sizes, the pair delivers the same samples: the
// converters and the store carry their state sample by sample.
TEST (RateConverterPair, OutputDoesNotDependOnTheHostBlockSizes)
{
    for (const auto& [hostRate, fixedRate] :
         { std::pair { 48000.0, 44100.0 }, std::pair { 44100.0, 96000.0 }, std::pair { 96000.0, 48000.0 } })
    {
        SCOPED_TRACE (testing::Message() << hostRate << " Hz over " << fixedRate << " Hz");
        juce::AudioBuffer<float> noise (2, 3000);
        // The fixed seed, set anew for each pair of rates, makes a failure repeatable.
        juce::Random random (3);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (c, i, random.nextFloat() - 0.5f);

        // Two pairs are needed, because a second run through the same one would begin with the
        // history the first had left.
        RateConverterPair whole, split;
        configure (whole, hostRate, fixedRate);
        configure (split, hostRate, fixedRate);
        const auto expected = runPair (whole, noise, { 128 });
        // The sizes run from a single sample up to the prepared maximum and add up to 362, so the
        // block borders keep moving against those of the run in 128s.
        const auto actual = runPair (split, noise, { 1, 7, 128, 33, 2, 64, 127 });

        // The comparison is exact, with no tolerance for rounding. The first difference ends the
        // test, which spares thousands of follow-on messages.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                ASSERT_EQ (actual.getSample (c, i), expected.getSample (c, i)) << "channel " << c << ", sample " << i;
    }
}

struct RejectionCase
{
    const char* what;
    double hostRate, fixedRate;
    /** Where the tone is made: true for the fixed rate (an inner graph's
        output), false for the host rate (the pair's input). */
    bool toneInside;
    double toneFrequency;
    // Upper limit for what is left of the tone, relative to the full-scale sine that was fed in.
    double maximumGainDecibels;
};

// Unfiltered, a tone folds to the lower rate less its frequency: 30 kHz would land on 18 kHz, 26
// kHz on 22 kHz, and 23 kHz on 21.1 kHz at a rate of 44100 Hz. The limit for 26 kHz is looser than
// for 30 kHz because it lies nearer the filter's cutoff of 0.45 × 48 kHz = 21.6 kHz.
const RejectionCase rejectionCases[] = {
    { "96 kHz inside folds nothing into 48 kHz out", 48000.0, 96000.0, true, 30000.0, -35.0 },
    { "just above the new half rate is still held down", 48000.0, 96000.0, true, 26000.0, -18.0 },
    { "48 kHz inside folds nothing into 44100 Hz out", 44100.0, 48000.0, true, 23000.0, -90.0 },
    { "96 kHz in folds nothing into 48 kHz inside", 96000.0, 48000.0, false, 30000.0, -35.0 },
    { "48 kHz in folds nothing into 44100 Hz inside", 48000.0, 44100.0, false, 23000.0, -90.0 },
};

using RateConverterPairRejection = ::testing::TestWithParam<RejectionCase>;

// A converter that lowers the rate filters first, on either side of the
// pair: a tone above the lower half rate does not come back folded down.
TEST_P (RateConverterPairRejection, ToneAboveTheLowerHalfRateIsFilteredOut)
{
    const auto& c = GetParam();
    RateConverterPair pair;
    configure (pair, c.hostRate, c.fixedRate, 1);

    constexpr int hostLength = 9600;
    // The 256 spare samples keep the inner step from reading past the tone, as the converter may
    // give slightly more than the truncated product.
    const auto innerLength = static_cast<int> (hostLength * c.fixedRate / c.hostRate) + 256;
    const auto tone =
        makeSine (c.toneFrequency, c.toneInside ? c.fixedRate : c.hostRate, c.toneInside ? innerLength : hostLength, 1);
    std::vector<float> inside;
    int innerPosition = 0;

    // With the tone made inside, only the length of the host input matters: the inner step
    // overwrites the fixed-rate samples before the output converter reads them.
    const auto input = c.toneInside ? juce::AudioBuffer<float> (1, hostLength) : tone;
    const auto output = runPair (pair, input, { 128 },
                                 [&] (Block& fixed)
                                 {
                                     auto* samples = fixed.getChannelPointer (0);
                                     for (std::size_t i = 0; i < fixed.getNumSamples(); ++i)
                                     {
                                         // A tone made inside is written here and measured at the
                                         // host output. A tone from the host is recorded here,
                                         // behind the input converter, so that the way back out
                                         // has no part in the result.
                                         if (c.toneInside)
                                             samples[i] = tone.getSample (0, innerPosition++);
                                         else
                                             inside.push_back (samples[i]);
                                     }
                                 });

    // The first quarter is left out, so that the start-up of filter and sinc does not count
    // towards the level.
    const auto settled = [] (const float* samples, std::size_t length)
    { return rmsFrom (samples, length / 4, length); };
    const auto level =
        c.toneInside ? settled (output.getReadPointer (0), hostLength) : settled (inside.data(), inside.size());
    // A full-scale sine has an RMS of 1/√2, so the factor √2 makes 0 dB the level of the tone that
    // went in.
    EXPECT_LT (decibels (level * std::sqrt (2.0)), c.maximumGainDecibels);
}

INSTANTIATE_TEST_SUITE_P (Cases, RateConverterPairRejection, ::testing::ValuesIn (rejectionCases),
                          tolvin::test::NameFromWhat {});

// The filters keep the pass band: a 5 kHz tone through each pair keeps its
// level within 0.01 dB.
TEST (RateConverterPair, PassBandToneKeepsItsLevel)
{
    for (const auto& [hostRate, fixedRate] : { std::pair { 48000.0, 44100.0 }, std::pair { 44100.0, 48000.0 },
                                               std::pair { 48000.0, 96000.0 }, std::pair { 96000.0, 48000.0 } })
    {
        SCOPED_TRACE (testing::Message() << hostRate << " Hz over " << fixedRate << " Hz");
        RateConverterPair pair;
        configure (pair, hostRate, fixedRate);
        const auto output = runPair (pair, makeSine (5000.0, hostRate, 9600), { 128 });
        // Reads the second channel, which the mono tests above never reach. At 48 kHz the 7200
        // samples hold exactly 750 cycles of the tone, so no partial cycle shifts the RMS.
        const auto level = rmsFrom (output.getReadPointer (1), 2400, 9600) * std::sqrt (2.0);
        EXPECT_NEAR (decibels (level), 0.0, 0.01);
    }
}

TEST (RateConverterPair, ProcessesWithoutAllocating)
{
    RateConverterPair pair;
    configure (pair, 48000.0, 44100.0);
    const auto input = makeSine (1000.0, 48000.0, 128);
    juce::AudioBuffer<float> output (2, 128);
    Block fixed (pair.fixedBlock);
    Block hostOut (output);

    // Counting starts only after the pair, the tone and the output buffer are set up, since those
    // do allocate. The loop itself makes nothing but views on existing memory.
    tolvin::test::ScopedRealtimeCallCounter allocations;
    for (int block = 0; block < 4; ++block)
    {
        const auto numFixed = pair.input.process (Context (ConstBlock (input), fixed), pair.table);
        auto converted = fixed.getSubBlock (0, numFixed);
        pair.output.process (Context (converted, hostOut), pair.table);
    }
    EXPECT_EQ (allocations.getAllocationCount(), 0u);
}
} // namespace
