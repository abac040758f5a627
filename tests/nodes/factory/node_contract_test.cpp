/*
 * Runs the shared NodeContract tests on two engine node types that hold a small graph of their
 * own. Each type is looked up by name, given a tree with one number parameter and one filter with
 * exposed ports, and spread over the layouts of test::inEveryLayout. The resulting cases feed one
 * parameterised suite.
 */
#include "engine/engine_node_types.h"
#include "nodes/factory/audio_node_factory.h"
#include "tests/support/engine/node_contract.h"

#include <algorithm>
#include <vector>

namespace
{
using namespace tolvin;
using test::NodeContract;
using test::NodeContractCase;

/** The engine's type of that name. */
NodeType engineType (std::string_view name)
{
    // The name has to be in engineNodeTypes, as the iterator found is dereferenced straight away.
    return *std::find_if (std::begin (engineNodeTypes), std::end (engineNodeTypes),
                          [&] (const NodeType& type) { return type.name == name; });
}

/** A sub-graph node around a resonant low-pass filter, built through the factory, its ports exposed. */
NodeContractCase aroundAFilter (std::string_view type, const juce::Identifier& setting, const juce::var& value)
{
    NodeContractCase contractCase (engineType (type));
    contractCase.factory = { &AudioNodeFactory::create, &AudioNodeFactory::makeResourceBuilders };
    contractCase.configuration = "inner filter";
    // Captured by copy: the lambda stays in the returned case, after the references passed in may
    // have ended.
    contractCase.buildTree = [setting, value] (DataTree& tree)
    {
        tree.addChild (
            DataTree (ids::NumberParameter, { { ids::objectName, setting.toString() }, { ids::value, value } }), -1,
            nullptr);
        tree.addChild (
            DataTree (ids::Node, { { ids::objectName, "lowPass" }, { ids::nodeType, "SVF::ResonantLowPassFilter" } }),
            -1, nullptr);
        // The text before the dot is the objectName of the inner filter above, so the two have to
        // change together.
        tree.addChild (DataTree (ids::ExposeAudioInput, { { ids::port, "lowPass.audioIn" } }), -1, nullptr);
        tree.addChild (DataTree (ids::ExposeAudioOutput, { { ids::port, "lowPass.audioOut" } }), -1, nullptr);
    };
    return contractCase;
}

std::vector<NodeContractCase> configuredCases()
{
    std::vector<NodeContractCase> cases;
    for (const auto& configured : { aroundAFilter ("FixedSampleRate", ids::sampleRate, 96000.0),
                                    aroundAFilter ("Oversampler", ids::numStages, 2) })
        for (auto& inLayout : test::inEveryLayout (configured))
            cases.push_back (std::move (inLayout));
    return cases;
}

INSTANTIATE_TEST_SUITE_P (Configured, NodeContract, ::testing::ValuesIn (configuredCases()),
                          test::nodeContractCaseName);
} // namespace
