#include "nodes/events/events_node_types.h"
#include "nodes/factory/audio_node_factory.h"
#include "tests/support/engine/node_contract.h"

namespace
{
using namespace tolvin;
using test::NodeContract;

std::vector<test::NodeContractCase> eventsCases()
{
    auto cases = test::makeNodeContractCases (eventsNodeTypes,
                                              { &AudioNodeFactory::create, &AudioNodeFactory::makeResourceBuilders });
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
    return cases;
}

INSTANTIATE_TEST_SUITE_P (Events, NodeContract, ::testing::ValuesIn (eventsCases()), test::nodeContractCaseName);
} // namespace
