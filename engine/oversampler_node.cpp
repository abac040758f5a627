/*
 * Passes the stage count to the policy ahead of the base preparation, because OversamplerPolicy
 * adopts a new count only in its own prepare and works with the old one until then.
 */
#include "engine/oversampler_node.h"

namespace tolvin
{
Oversampler::Oversampler (const DataTree& tree, const NodeCreationFunction& createNode,
                          const EngineEnvironmentView& environment)
    : ResamplerNode (tree, createNode, environment),
      numStages (ids::numStages, 0, static_cast<int> (OversamplerPolicy::maxStages), tree, 1)
{
}

void Oversampler::prepare (double sampleRate, int maxBlockSize)
{
    getPolicy().setNumStages (static_cast<std::uint32_t> (numStages.getValue()));
    ResamplerNode::prepare (sampleRate, maxBlockSize);
}
} // namespace tolvin
