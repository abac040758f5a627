#include "dsp/blocks/input_rate_converter.h"
#include "dsp/blocks/output_rate_converter.h"

#include "tests/support/case_name.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using tolvin::dsp::InputRateConverter;
using tolvin::dsp::OutputRateConverter;
using tolvin::dsp::RateConverter;
using tolvin::dsp::SincTable;
using Block = juce::dsp::AudioBlock<float>;
using ConstBlock = juce::dsp::AudioBlock<const float>;
using Context = juce::dsp::ProcessContextNonReplacing<float>;
using ::testing::Each;
using ::testing::Eq;

SincTable makeTable (double numTaps = 16.0)
{
    SincTable table;
    RateConverter::buildSincTable (table, numTaps);
    return table;
}

/** The table read with linear interpolation at u input samples from the centre. */
float kernelAt (const SincTable& table, float u)
{
    const auto position = u * table.tableScale + table.tableOffset;
    const auto i = static_cast<std::size_t> (position);
    return table.values[i] + (table.values[i + 1] - table.values[i]) * (position - static_cast<float> (i));
}

// The kernel is 1 at its centre, crosses zero on every whole input sample and
// ends at zero where the window does; the guard point repeats the last.
TEST (RateConverterSincTable, CrossesZeroOnWholeSamples)
{
    for (const auto numTaps : { 16.0, 8.0 })
    {
        SCOPED_TRACE (testing::Message() << numTaps << " taps");
        const auto table = makeTable (numTaps);
        ASSERT_EQ (table.values.size(), 8193u);
        EXPECT_EQ (table.values.front(), 1.0f);
        EXPECT_EQ (table.values[8192], table.values[8191]);
        EXPECT_NEAR (table.values[8191], 0.0f, 1e-7f);

        for (int k = 1; k < static_cast<int> (numTaps); ++k)
            EXPECT_NEAR (kernelAt (table, static_cast<float> (k)), 0.0f, 2e-4f) << "at " << k;
        EXPECT_GT (kernelAt (table, 0.5f), 0.6f);
        EXPECT_LT (kernelAt (table, 1.5f), -0.18f);
    }
}

struct CountCase
{
    const char* what;
    double hostRate;
    std::uint32_t fixedRate;
    std::vector<std::size_t> blockSizes;
    std::vector<std::uint32_t> expectedCounts;
};

const CountCase countCases[] = {
    { "doubling gives two outputs for each input", 48000.0, 96000, { 128, 128, 1 }, { 256, 256, 2 } },
    { "halving gives one for every second input", 96000.0, 48000, { 128, 128, 3 }, { 64, 64, 2 } },
    { "the first sample after a reset yields at once", 48000.0, 44100, { 1, 1 }, { 1, 1 } },
    { "44100 Hz from 48 kHz carries its phase over blocks",
      48000.0,
      44100,
      { 128, 128, 128, 128 },
      { 118, 118, 117, 118 } },
};

using InputRateConverterCounts = ::testing::TestWithParam<CountCase>;

TEST_P (InputRateConverterCounts, YieldsTheSamplesEachBlockOwes)
{
    const auto& c = GetParam();
    const auto table = makeTable();
    InputRateConverter converter;
    converter.prepare ({ c.hostRate, 128, 2 });
    converter.outputRate = c.fixedRate;
    converter.updateAntiAliasingFilter();
    converter.reset();

    juce::AudioBuffer<float> input (2, 128), output (2, 257);
    input.clear();
    std::vector<std::uint32_t> counts;
    for (const auto length : c.blockSizes)
    {
        Block out (output);
        counts.push_back (converter.process (Context (ConstBlock (input).getSubBlock (0, length), out), table));
    }
    EXPECT_EQ (counts, c.expectedCounts);
}

INSTANTIATE_TEST_SUITE_P (Cases, InputRateConverterCounts, ::testing::ValuesIn (countCases),
                          tolvin::test::NameFromWhat {});

// Only a converter that lowers the rate has a filter: order 8 at 0.45 of the
// lower rate, running at the higher one.
TEST (RateConverter, FiltersOnlyWhenLoweringTheRate)
{
    InputRateConverter converter;
    converter.prepare ({ 96000.0, 128, 2 });
    converter.outputRate = 48000;
    converter.updateAntiAliasingFilter();

    ASSERT_NE (converter.antiAliasFilter, nullptr);
    EXPECT_EQ (converter.antiAliasFilter->design.size(), 4u);
    EXPECT_EQ (converter.antiAliasFilter->mode, tolvin::dsp::ButterworthFilter<2>::lowPass);
    EXPECT_EQ (converter.antiAliasFilter->frequency, 21600.0f);
    EXPECT_EQ (converter.antiAliasFilter->sampleRate, 96000.0f);
    EXPECT_EQ (converter.filterBlock.getNumChannels(), 2);
    EXPECT_EQ (converter.filterBlock.getNumSamples(), 128);

    converter.outputRate = 192000;
    converter.updateAntiAliasingFilter();
    EXPECT_EQ (converter.antiAliasFilter, nullptr);
    EXPECT_EQ (converter.filterBlock.getNumSamples(), 0);
}

/** An output converter from 44100 Hz to 48 kHz, two channels, 118 samples a block. */
OutputRateConverter makeOutputConverter()
{
    OutputRateConverter converter;
    converter.inputRate = 44100;
    converter.outputRate = 48000;
    converter.blockSize = 118;
    converter.setNumChannels (2);
    converter.allocateBuffers();
    converter.updateAntiAliasingFilter();
    converter.reset();
    return converter;
}

/** Asks the converter for `requested` host samples from `supplied` fixed-rate
    ones (ones, so what arrives is not silence), into an output block that
    holds 0.5 before. */
std::uint32_t request (OutputRateConverter& converter, const SincTable& table, std::size_t supplied,
                       std::size_t requested, juce::AudioBuffer<float>& output)
{
    juce::AudioBuffer<float> input (2, static_cast<int> (supplied));
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (input.getWritePointer (c), 1.0f, input.getNumSamples());
    output.setSize (2, static_cast<int> (requested));
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (output.getWritePointer (c), 0.5f, output.getNumSamples());

    Block out (output);
    return converter.process (Context (ConstBlock (input), out), table);
}

std::vector<float> channel (const juce::AudioBuffer<float>& buffer, int c)
{
    return { buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples() };
}

// A request the store cannot serve, or one that would leave more than it can
// keep, answers 0 and silence, never what the block held before.
TEST (OutputRateConverter, UnservedRequestIsSilence)
{
    const auto table = makeTable();
    juce::AudioBuffer<float> output;

    auto starved = makeOutputConverter();
    EXPECT_EQ (request (starved, table, 100, 128, output), 0u);
    EXPECT_THAT (channel (output, 0), Each (Eq (0.0f)));
    EXPECT_THAT (channel (output, 1), Each (Eq (0.0f)));
    EXPECT_EQ (starved.getNumStored(), 0u);

    // The store holds (118 + 1) × 2 + 1 = 239 samples: 128 are left after
    // the first request, and the second would leave 256.
    auto flooded = makeOutputConverter();
    EXPECT_EQ (request (flooded, table, 118, 1, output), 1u);
    EXPECT_EQ (flooded.getNumStored(), 128u);
    EXPECT_EQ (request (flooded, table, 118, 1, output), 0u);
    EXPECT_THAT (channel (output, 0), Each (Eq (0.0f)));
    EXPECT_EQ (flooded.getNumStored(), 128u);
}

// Samples converted beyond a request wait in the store for the next one, and
// a refused request leaves them there.
TEST (OutputRateConverter, KeepsWhatARequestLeavesForTheNext)
{
    const auto table = makeTable();
    juce::AudioBuffer<float> output;
    auto converter = makeOutputConverter();

    // 118 samples at 44100 Hz make 129 at 48 kHz (the first at once).
    EXPECT_EQ (request (converter, table, 118, 100, output), 100u);
    EXPECT_EQ (converter.getNumStored(), 29u);

    EXPECT_EQ (request (converter, table, 0, 30, output), 0u);
    EXPECT_EQ (converter.getNumStored(), 29u);

    EXPECT_EQ (request (converter, table, 0, 29, output), 29u);
    EXPECT_EQ (converter.getNumStored(), 0u);
    EXPECT_THAT (channel (output, 0), Each (::testing::Ne (0.5f)));
}
} // namespace
