#pragma once

#include "nodes/events/events_node_types.h"
#include "tests/support/engine/node_rig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tolvin::test
{
/** One row of a node's numbers: a node of the events table with settings,
    the inputs fed (by name; an empty signal is a connected silent input,
    an input not listed stays unconnected) and what channel 0 of its main
    output must hold, with whether its last block is marked silent. */
struct OutputCase
{
    std::string what;
    const char* typeName;
    std::vector<Setting> settings;
    std::vector<std::pair<const char*, std::vector<float>>> inputs;
    std::vector<float> expected;
    bool silent = false;
};

/** The tables' test (output_table_test.cpp) runs each row at 48 kHz, mono
    and stereo, in blocks of 1, 7 and 128 samples: every split gives the
    row's samples within 1e-4, and a stereo source whose right channel is
    the left one reversed in time gives that channel's output reversed (the
    nodes of a row hold no state once settled). A table instantiates it. */
class NodeOutputs : public ::testing::TestWithParam<OutputCase>
{
};

/** The check of one row. */
inline void expectOutputs (const OutputCase& row)
{
    constexpr double sampleRate = 48000.0;
    constexpr float tolerance = 1.0e-4f;
    for (const auto layout : { ChannelLayout::mono, ChannelLayout::stereo })
    {
        std::vector<RigInput> inputs;
        std::map<juce::String, Signal> signals;
        for (const auto& [name, samples] : row.inputs)
        {
            inputs.push_back ({ name, layout });
            if (samples.empty())
                continue;
            Signal signal { samples };
            if (layout == ChannelLayout::stereo)
                signal.emplace_back (samples.rbegin(), samples.rend());
            signals[name] = signal;
        }

        std::vector<Signal> splits;
        for (const auto blockLength : { std::size_t { 1 }, std::size_t { 7 }, std::size_t { 128 } })
        {
            SCOPED_TRACE (testing::Message()
                          << (layout == ChannelLayout::mono ? "mono" : "stereo") << ", blocks of " << blockLength);
            NodeRig rig (eventsNodeTypes, row.typeName, inputs, sampleRate, row.settings);
            const auto outputs = rig.process (signals, { blockLength }, {}, row.expected.size());
            const auto& out = outputs.at (rig.node->getMainOutput()->getName().toString());
            EXPECT_THAT (out[0], testing::Pointwise (testing::FloatNear (tolerance), row.expected));
            if (out.size() == 2)
            {
                const std::vector<float> reversed (row.expected.rbegin(), row.expected.rend());
                EXPECT_THAT (out[1], testing::Pointwise (testing::FloatNear (tolerance), reversed));
            }
            EXPECT_EQ (rig.node->getMainOutput()->isSilent(), row.silent);
            splits.push_back (out);
        }
        EXPECT_EQ (splits[0], splits[1]);
        EXPECT_EQ (splits[0], splits[2]);
    }
}

/** n copies of the value. */
inline std::vector<float> constant (float value, std::size_t n = 300)
{
    return std::vector<float> (n, value);
}

/** The given samples over and over, n of them. */
inline std::vector<float> repeated (std::initializer_list<float> pattern, std::size_t n = 300)
{
    std::vector<float> samples;
    while (samples.size() < n)
        samples.insert (samples.end(), pattern.begin(),
                        std::min (pattern.end(), pattern.begin() + (n - samples.size())));
    return samples;
}

/** The tables' two signals, of different periods, with values outside [-1, 1]. */
inline const auto signalA = repeated ({ -3.0f, -0.5f, 0.2f, 2.0f, 0.75f });
inline const auto signalB = repeated ({ 0.5f, -1.0f, 4.0f });

/** f of each sample. */
template <typename Function>
std::vector<float> map (const std::vector<float>& in, Function&& f)
{
    std::vector<float> out;
    for (const auto v : in)
        out.push_back (f (v));
    return out;
}

/** f of each pair of samples. */
template <typename Function>
std::vector<float> combine (const std::vector<float>& a, const std::vector<float>& b, Function&& f)
{
    std::vector<float> out;
    for (std::size_t i = 0; i < a.size(); ++i)
        out.push_back (f (a[i], b[i]));
    return out;
}
} // namespace tolvin::test
