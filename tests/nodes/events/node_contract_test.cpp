#include "nodes/events/events_node_types.h"
#include "nodes/factory/audio_node_factory.h"
#include "tests/support/engine/node_contract.h"

namespace
{
using namespace tolvin;
using test::NodeContract;

std::vector<test::NodeContractCase> makeCases()
{
    const test::NodeContractFactory factory { &AudioNodeFactory::create, &AudioNodeFactory::makeResourceBuilders };
    auto cases = test::makeNodeContractCases (eventsNodeTypes, factory);
    for (auto& contractCase : cases)
    {
        // Bypassed, the widener copies a mono input to both of its channels.
        if (contractCase.type.name == StereoWidenerBase::typeName)
            contractCase.bypassedOutput = test::BypassedOutput::wrappedInput;
        // Modulated to its largest gain by the infinite input, the gain ramps
        // back from it at the first noise after the silence, which holds a ramp.
        if (contractCase.type.name == Gain::typeName)
            contractCase.loudestAfterRecovery = 2.0e7f;
    }

    // Event scripts, from the modules this test embeds.
    for (const auto* script : { "echo", "silent" })
    {
        test::NodeContractCase scripted (makeNodeType<EventScript>(), test::ContractLayout::mono, factory);
        scripted.configuration = std::string (script) + " script";
        scripted.buildTree = [module = std::string ("tolvin.tests.event_scripts.") + script] (DataTree& tree)
        { tree.setProperty (ids::script, juce::String (module), nullptr); };
        for (auto& inLayout : test::inEveryLayout (scripted))
            cases.push_back (std::move (inLayout));
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P (Events, NodeContract, ::testing::ValuesIn (makeCases()), test::nodeContractCaseName);
} // namespace
