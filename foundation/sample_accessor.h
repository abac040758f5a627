#pragma once

#include "foundation/data_tree.h"
#include "foundation/resource_finder.h"
#include "foundation/worker.h"

#include <functional>
#include <memory>

namespace tolvin
{
/** The project's access to audio samples over its "audio" tree. The sampler
    builds the real one; the project's resources only own it, rebuilding it
    whenever the audio tree is attached again. */
class SampleAccessor
{
public:
    virtual ~SampleAccessor() = default;
};

/** Builds a sample accessor over the "audio" child of the project's tree,
    with the project's finder and worker. */
using SampleAccessorFactory =
    std::function<std::unique_ptr<SampleAccessor> (const DataTree& audioTree, ResourceFinder& finder, Worker& worker)>;
} // namespace tolvin
