/*
 * Passes the parameter's rate to the policy, lets the base class prepare, then checks that the
 * first audio input is wired. A failed check makes process output silence instead of running the
 * inner graph. The flag is never set back, so later preparations skip the check.
 */
#include "engine/fixed_sample_rate_node.h"

#include "foundation/logging.h"

namespace tolvin
{
namespace
{
    constexpr double lowestRate = 1.0, highestRate = 384000.0, defaultRate = 48000.0;
} // namespace

FixedSampleRate::FixedSampleRate (const DataTree& tree, const NodeCreationFunction& createNode,
                                  const EngineEnvironmentView& environment)
    : ResamplerNode (tree, createNode, environment),
      fixedRate (ids::sampleRate, lowestRate, highestRate, tree, defaultRate),
      name (tree.getProperty (ids::objectName).toString())
{
}

void FixedSampleRate::prepare (double sampleRate, int maxBlockSize)
{
    // Must precede the base preparation, since the policy derives its ratio and block sizes from
    // this rate.
    getPolicy().setFixedRate (static_cast<float> (fixedRate.getValue()));
    ResamplerNode::prepare (sampleRate, maxBlockSize);
    if (valid)
        checkCanRun();
}

void FixedSampleRate::process (const BlockContext& context)
{
    if (! valid)
    {
        setOutputsSilent();
        return;
    }
    ResamplerNode::process (context);
}

void FixedSampleRate::checkCanRun()
{
    // Only the first input is checked; the policy takes the inner block length from the first
    // input's converter.
    const auto& inputs = getExposures().getAudioInputs();
    if (inputs.empty())
    {
        luaError ("{} must have at least one exposed audio input.", name);
        valid = false;
    }
    else if (inputs.front()->getSources().empty())
    {
        luaError ("{} must have at least one exposed audio input connection.", name);
        valid = false;
    }
}
} // namespace tolvin
