#include "nodes/events/events_node_types.h"
#include "nodes/factory/audio_node_factory.h"
#include "tests/support/engine/node_contract.h"

#include <algorithm>
#include <vector>

namespace
{
using namespace tolvin;
using test::NodeContract;
using test::NodeContractCase;

/** The type of the table with a note held through every block, and the settings given. */
NodeContractCase holdingANote (std::string_view type, std::vector<std::pair<juce::Identifier, juce::var>> settings,
                               const char* configuration)
{
    NodeContractCase contractCase (*std::find_if (std::begin (eventsNodeTypes), std::end (eventsNodeTypes),
                                                  [&] (const NodeType& entry) { return entry.name == type; }));
    contractCase.configuration = configuration;
    contractCase.holdsNote = true;
    contractCase.buildTree = [settings] (DataTree& tree)
    {
        for (const auto& [name, value] : settings)
            tree.addChild (DataTree (name == ids::mode ? ids::ChoiceParameter : ids::NumberParameter,
                                     { { ids::objectName, name.toString() }, { ids::value, value } }),
                           -1, nullptr);
    };
    return contractCase;
}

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

    // The note-driven nodes, sounding through a note held in every block.
    for (const auto& held :
         { holdingANote ("Envelope", { { ids::sustain, 0.5 } }, "held note"),
           holdingANote ("ExponentialEnvelope", { { ids::sustain, 0.5 } }, "held note"),
           holdingANote ("ExponentialEnvelopeAmp", { { ids::sustain, 0.5 } }, "held note"),
           holdingANote ("LFO", { { ids::mode, "note" }, { ids::delay, 0.001 }, { ids::attack, 0.001 } },
                         "held note, fade-in") })
        for (auto& inLayout : test::inEveryLayout (held))
            cases.push_back (std::move (inLayout));
    return cases;
}

INSTANTIATE_TEST_SUITE_P (Events, NodeContract, ::testing::ValuesIn (makeCases()), test::nodeContractCaseName);
} // namespace
