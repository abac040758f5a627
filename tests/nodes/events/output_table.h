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

/** Runs a row mono and stereo, in blocks of 1, 7 and 128 samples: every
    split gives the row's samples, and a stereo source whose right channel
    is the left one reversed in time gives that channel's output reversed
    (the nodes of a row hold no state once settled). */
inline void expectOutputs (const OutputCase& row, double sampleRate, float tolerance)
{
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
} // namespace tolvin::test
