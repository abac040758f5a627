#include "engine/oversampler_node.h"

namespace tolvin
{
std::unique_ptr<AudioProcessorNode> Oversampler::create (const DataTree& tree, NodeCreationFunction createNode,
                                                         const EngineEnvironmentView& environment)
{
    return std::make_unique<Oversampler> (tree, createNode, environment);
}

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
