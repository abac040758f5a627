// The automation pass that the engine runs at every install of a top-level
// audio object, over 1,000 declared host parameters: 100 nodes of ten number
// parameters each (ranges with linear, exponential and skewed curves, and a
// list of allowed numbers on every tenth), declared in ten groups of 100. Each
// iteration installs a fresh copy of the audio tree (made outside the timing),
// so every parameter is bound to a new target, and the pass compares the
// targets with those of the pass before. The goal is under 5 ms a pass.
#include "engine/automation_pass.h"
#include "engine/host_parameter_tree.h"
#include "foundation/array_map.h"
#include "foundation/identifiers.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace tolvin;

constexpr int numNodes = 100, parametersPerNode = 10, numGroups = 10;

juce::var allowedNumbers()
{
    var::ArrayMap numbers;
    for (const auto number : { 1, 2, 4, 8, 16 })
        numbers.array.add (number);
    return var::ArrayMap::clone (numbers);
}

DataTree makeAudio()
{
    const juce::var curves[] = { "linear", "exp", 0.5 };
    DataTree audio (ids::AudioGraph);
    for (int n = 0; n < numNodes; ++n)
    {
        DataTree node (ids::Node, { { ids::objectName, "node" + juce::String (n) } });
        for (int p = 0; p < parametersPerNode; ++p)
        {
            DataTree parameter (ids::NumberParameter, { { ids::objectName, "p" + juce::String (p) },
                                                        { ids::min, 20 },
                                                        { ids::max, 20000 },
                                                        { ids::curve, curves[p % 3] },
                                                        { ids::value, 440 },
                                                        { ids::unit, "Hz" } });
            if (p == 0)
                parameter.setProperty (ids::exposed, allowedNumbers(), nullptr);
            node.addChild (parameter, -1, nullptr);
        }
        audio.addChild (node, -1, nullptr);
    }
    return audio;
}

DataTree makeAutomation()
{
    DataTree automation (ids::AutomationGroup);
    for (int g = 0; g < numGroups; ++g)
    {
        DataTree group (ids::AutomationGroup, { { ids::name, "Group " + juce::String (g) } });
        for (int n = g * numNodes / numGroups; n < (g + 1) * numNodes / numGroups; ++n)
            for (int p = 0; p < parametersPerNode; ++p)
                group.addChild (DataTree (ids::AutomationParameter,
                                          { { ids::parameter, "node" + juce::String (n) + ".p" + juce::String (p) },
                                            { ids::name, "Node " + juce::String (n) + " " + juce::String (p) } }),
                                -1, nullptr);
        automation.addChild (group, -1, nullptr);
    }
    return automation;
}

void AutomationPassOverAThousandParameters (benchmark::State& state)
{
    const auto automation = makeAutomation();
    const auto original = makeAudio();
    auto hostTree = createHostParameterTree (original, automation);
    AutomationPass pass (*hostTree, false);
    pass.run (original, automation);

    DataTree installed;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto audio = original.createCopy();
        state.ResumeTiming();
        pass.run (audio, automation);
        state.PauseTiming();
        installed = audio; // the previous install is released outside the timing
        state.ResumeTiming();
    }
}
} // namespace

BENCHMARK (AutomationPassOverAThousandParameters)->Unit (benchmark::kMillisecond);
