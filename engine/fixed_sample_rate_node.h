#pragma once

#include "engine/fixed_sample_rate_policy.h"
#include "engine/resampler_node.h"

#include <string_view>

namespace tolvin
{
/** The name of the fixed-rate node type in messages. */
inline constexpr char fixedSampleRateNodeName[] = "FixedSampleRate";

/** Runs the graph of its own tree at the rate of its "sampleRate" parameter
    (1 to 384,000 Hz, default 48,000), whatever the outer rate, converting
    the exposed inputs and outputs on the way (see FixedSampleRatePolicy).

    The rate is read at every preparation. A node without an exposed audio
    input, or whose first one has no outer cable, logs so once and stays
    silent for its life. */
class FixedSampleRate final : public ResamplerNode<FixedSampleRatePolicy, fixedSampleRateNodeName>
{
public:
    static constexpr std::string_view typeName = fixedSampleRateNodeName;

    FixedSampleRate (const DataTree& tree, const NodeCreationFunction& createNode,
                     const EngineEnvironmentView& environment);

    /** Takes the rate (in single precision, as the parameter is stored), prepares, then checks that the node can run.
     */
    void prepare (double sampleRate, int maxBlockSize) override;
    /** Silence once the node was found unable to run. */
    void process (const BlockContext& context) override;

private:
    /** Logs and marks the node invalid when it has no exposed audio input or the first one has no outer cable. */
    void checkCanRun();

    NumberParameter<double> fixedRate;
    // The node's "__objectName", for its messages.
    juce::String name;
    bool valid = true;
};
} // namespace tolvin
