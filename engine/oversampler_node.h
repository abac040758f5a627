#pragma once

#include "engine/oversampler_policy.h"
#include "engine/resampler_node.h"

#include <string_view>

namespace tolvin
{
/** The name of the oversampler node type in messages. */
inline constexpr char oversamplerNodeName[] = "Oversampler";

/** Runs the graph of its own tree at the outer rate times 2^numStages (its
    "numStages" parameter, 0 to 5, default 1, read at every preparation),
    through half-band stages on the way in and out (see OversamplerPolicy). */
class Oversampler final : public ResamplerNode<OversamplerPolicy, oversamplerNodeName>
{
public:
    static constexpr std::string_view typeName = oversamplerNodeName;

    Oversampler (const DataTree& tree, const NodeCreationFunction& createNode,
                 const EngineEnvironmentView& environment);

    /** Takes the stage count, then prepares. */
    void prepare (double sampleRate, int maxBlockSize) override;

private:
    NumberParameter<int> numStages;
};
} // namespace tolvin
