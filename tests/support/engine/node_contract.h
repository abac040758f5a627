#pragma once

#include "engine/node_type_table.h"
#include "tests/support/case_name.h"
#include "tests/support/engine/test_graph.h"
#include "tests/support/project_resources_fixture.h"
#include "tests/support/realtime_calls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace tolvin::test
{
/** One node type under the contract, with the layout of every audio source. */
struct NodeContractCase
{
    NodeType type;
    ChannelLayout layout;
};

/** Names the case in test failures: "Type (stereo)". */
inline void PrintTo (const NodeContractCase& contractCase, std::ostream* stream)
{
    *stream << contractCase.type.name << (contractCase.layout == ChannelLayout::stereo ? " (stereo)" : " (mono)");
}

/** Every type of a node type table, mono and stereo. */
inline std::vector<NodeContractCase> makeNodeContractCases (std::span<const NodeType> table)
{
    std::vector<NodeContractCase> cases;
    for (const auto& type : table)
        for (const auto layout : { ChannelLayout::mono, ChannelLayout::stereo })
            cases.push_back ({ type, layout });
    return cases;
}

/** A node of one type in a test graph of its own, with a source on every
    audio input (of the case's layout) and a mono one on every modulation
    input; a block feeds each source the same noise, a constant, or silence. */
class NodeContractRig
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int maxBlockSize = 64;

    explicit NodeContractRig (const NodeContractCase& contractCase)
        : tree (ids::Node,
                { { ids::nodeType, juce::String (contractCase.type.name.data(), contractCase.type.name.size()) } })
    {
        node = contractCase.type.create ({ tree, resources.resources, EngineEnvironmentView {}, &createNothing });
        if (node == nullptr)
            return;

        graph.assignBuffers (*node);
        for (auto* port : node->getPorts())
        {
            if (auto* input = dynamic_cast<AudioInput*> (port))
                input->addSource (addSource (contractCase.layout));
            else if (auto* modulation = dynamic_cast<ModParameter*> (port))
                modulation->addSource (addSource (ChannelLayout::mono));
        }
        graph.prepare (*node, sampleRate);
    }

    /** What the sources carry in a block. */
    enum class Feed
    {
        noise,
        constant,
        silence
    };

    /** One block: stale pattern in every buffer, the sources fed, the node processed. */
    void process (int numSamples, Feed feed = Feed::noise, float constant = 0.0f)
    {
        graph.refillStalePattern();
        const auto context = graph.beginBlock (numSamples);
        for (auto* source : sources)
            feedSource (*source, numSamples, feed, constant);

        const ScopedRealtimeCallCounter counter;
        node->processWithPorts (context);
        realtimeCalls = counter.getCount();
        firstRealtimeCall = counter.getFirstCall();
    }

    /** Sets the node's "bypass" parameter, when it has one. */
    void setBypass (bool shouldBypass)
    {
        auto parameter = tree.getChildWithProperty (ids::objectName, "bypass");
        if (parameter.isValid())
            parameter.setProperty (ids::value, shouldBypass ? 1.0 : 0.0, nullptr);
    }

    /** The node's audio outputs. */
    std::vector<AudioOutput*> getOutputs()
    {
        std::vector<AudioOutput*> outputs;
        node->forEachAudioPort (
            [&] (PortWithBuffer& port)
            {
                if (auto* output = dynamic_cast<AudioOutput*> (&port))
                    outputs.push_back (output);
            });
        return outputs;
    }

    DataTree tree;
    ProjectResourcesFixture resources;
    TestGraph graph { maxBlockSize };
    std::unique_ptr<AudioProcessorNode> node;
    std::size_t realtimeCalls = 0;
    std::string_view firstRealtimeCall;

private:
    static std::unique_ptr<AudioProcessorNode> createNothing (const DataTree&, ProjectResources&,
                                                              const EngineEnvironmentView&)
    {
        return nullptr;
    }

    AudioOutput& addSource (ChannelLayout layout)
    {
        auto& source = graph.addSource (layout);
        sources.push_back (&source);
        return source;
    }

    void feedSource (AudioOutput& source, int numSamples, Feed feed, float constant)
    {
        if (feed == Feed::silence)
        {
            source.setSilent();
            return;
        }

        for (std::size_t c = 0; c < source.getNumChannels(); ++c)
            for (int s = 0; s < numSamples; ++s)
                source.getWritePointer (c)[s] = feed == Feed::constant ? constant : nextNoise();
    }

    // A fixed linear congruential sequence in [-1, 1), the same for every rig.
    float nextNoise() noexcept
    {
        noiseState = noiseState * 1664525u + 1013904223u;
        return static_cast<float> (noiseState >> 8) / static_cast<float> (1u << 23) - 1.0f;
    }

    std::vector<AudioOutput*> sources;
    std::uint32_t noiseState = 1;
};

/** Checks what every node type must do; empty when it holds, else the
    failed check's name and what went wrong:
    - "creation": made from a tree holding only "nodeType";
    - "unwritten output": every audio output fully written or marked silent;
    - "shared zeros": the shared silent buffer left zero;
    - "realtime call": from the second block on, no allocation, free, lock,
      wait, file access, sleep or poll, bypass toggled and after a reset;
    - "empty block": a 0-sample block writes and changes nothing (the next
      block matches a twin that skipped it);
    - "not finite": outputs finite again within 1 s of silence after a NaN
      block and a ±Inf block on every input;
    - "finished state": getFinishedState answers finished, stillSounding or cannotTell. */
inline std::string checkNodeContract (const NodeContractCase& contractCase)
{
    NodeContractRig rig (contractCase);
    NodeContractRig twin (contractCase);
    if (rig.node == nullptr || twin.node == nullptr)
        return "creation: no node made from a tree holding only \"nodeType\"";

    const auto answersAConstant = [] (int state)
    {
        return state == AudioProcessorNode::finished || state == AudioProcessorNode::stillSounding
               || state == AudioProcessorNode::cannotTell;
    };

    const auto checkBlock = [&] (int block, int numSamples) -> std::string
    {
        const auto where = " in block " + std::to_string (block);
        for (auto* output : rig.getOutputs())
            if (! output->isSilent())
                for (std::size_t c = 0; c < output->getNumChannels(); ++c)
                    for (int s = 0; s < numSamples; ++s)
                        if (output->getWritePointer (c)[s] == TestGraph::stalePattern)
                            return "unwritten output: " + output->getName().toString().toStdString() + " channel "
                                   + std::to_string (c) + " sample " + std::to_string (s) + where;

        const auto& zeros = rig.graph.getZeros();
        if (std::any_of (zeros.begin(), zeros.end(), [] (float sample) { return sample != 0.0f; }))
            return "shared zeros: written" + where;

        if (block > 0 && rig.realtimeCalls > 0)
            return "realtime call: " + std::string (rig.firstRealtimeCall) + where;

        if (const auto state = rig.node->getFinishedState(); ! answersAConstant (state))
            return "finished state: answered " + std::to_string (state) + where;

        return {};
    };

    // Varied lengths, one silent block, bypass toggled and a reset between blocks.
    constexpr int blockLengths[] { 64, 1, 17, 64, 33, 64, 2, 64 };
    int block = 0;
    for (const int numSamples : blockLengths)
    {
        rig.setBypass (block % 3 == 2);
        twin.setBypass (block % 3 == 2);
        if (block == 5)
        {
            rig.node->resetWithPorts();
            twin.node->resetWithPorts();
        }
        const auto feed = block == 3 ? NodeContractRig::Feed::silence : NodeContractRig::Feed::noise;
        rig.process (numSamples, feed);
        twin.process (numSamples, feed);
        if (auto failure = checkBlock (block++, numSamples); ! failure.empty())
            return failure;
    }

    rig.process (0);
    for (auto* output : rig.getOutputs())
        for (std::size_t c = 0; c < output->getNumChannels(); ++c)
            for (int s = 0; s < NodeContractRig::maxBlockSize; ++s)
                if (output->getWritePointer (c)[s] != TestGraph::stalePattern)
                    return "empty block: " + output->getName().toString().toStdString() + " written";

    rig.process (NodeContractRig::maxBlockSize);
    twin.process (NodeContractRig::maxBlockSize);
    const auto outputs = rig.getOutputs();
    const auto twinOutputs = twin.getOutputs();
    for (std::size_t o = 0; o < outputs.size(); ++o)
        for (std::size_t c = 0; c < outputs[o]->getNumChannels(); ++c)
            for (int s = 0; s < NodeContractRig::maxBlockSize; ++s)
                if (outputs[o]->getReadPointer (c)[s] != twinOutputs[o]->getReadPointer (c)[s])
                    return "empty block: " + outputs[o]->getName().toString().toStdString()
                           + " differs afterwards from a twin that skipped it";

    constexpr auto infinity = std::numeric_limits<float>::infinity();
    rig.process (NodeContractRig::maxBlockSize, NodeContractRig::Feed::constant,
                 std::numeric_limits<float>::quiet_NaN());
    rig.process (NodeContractRig::maxBlockSize, NodeContractRig::Feed::constant, infinity);
    rig.process (NodeContractRig::maxBlockSize, NodeContractRig::Feed::constant, -infinity);

    constexpr int blocksInOneSecond = static_cast<int> (NodeContractRig::sampleRate) / NodeContractRig::maxBlockSize;
    for (int b = 0; b < blocksInOneSecond; ++b)
        rig.process (NodeContractRig::maxBlockSize, NodeContractRig::Feed::silence);

    for (auto* output : rig.getOutputs())
        for (std::size_t c = 0; c < output->getNumChannels(); ++c)
            for (int s = 0; s < NodeContractRig::maxBlockSize; ++s)
                if (! std::isfinite (output->getReadPointer (c)[s]))
                    return "not finite: " + output->getName().toString().toStdString()
                           + " after 1 s of silence following NaN and infinite input";

    return {};
}

/** The contract over one family's node types: instantiate it with
    INSTANTIATE_TEST_SUITE_P (Family, NodeContract, ValuesIn (makeNodeContractCases (table)), nodeContractCaseName). */
class NodeContract : public ::testing::TestWithParam<NodeContractCase>
{
};

/** "Type_mono" or "Type_stereo", the type name's letters and digits only
    ("SVF::MultiModeFilter" gives "SVFMultiModeFilter_mono"). */
inline std::string nodeContractCaseName (const ::testing::TestParamInfo<NodeContractCase>& info)
{
    return caseName (std::string (info.param.type.name)
                     + (info.param.layout == ChannelLayout::stereo ? " stereo" : " mono"));
}

TEST_P (NodeContract, Holds)
{
    EXPECT_EQ (checkNodeContract (GetParam()), "");
}
} // namespace tolvin::test
