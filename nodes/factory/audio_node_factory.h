#pragma once

#include "engine/node_type_table.h"
#include "foundation/project_resources.h"

namespace tolvin
{
/** The one place where a node tree's "nodeType" becomes a processing node.
    Each library of nodes exports a table of its node types (makeNodeType
    entries: engine/engine_node_types.h, nodes/events/events_node_types.h,
    ...); the factory joins them and finds a type by the hash of its name
    alone. */
namespace AudioNodeFactory
{
    /** The new node (constructed, not prepared), or null when the tree names
        no known type. A missing or empty "nodeType" logs "In NODE: nodeType
        not defined"; an unknown one logs nothing (the caller reports it). The
        resources must outlive the node. */
    std::unique_ptr<AudioProcessorNode> create (const DataTree& tree, ProjectResources& resources,
                                                const EngineEnvironmentView& view);

    /** What the node libraries install into the resources that create is
        given: the sampler's accessor of the project's samples and the
        builders of the convolution and neural-model engines, and the
        program's audio formats for their files. Owners of a
        project hand them to it beside create. */
    ProjectResourceBuilders makeResourceBuilders();
} // namespace AudioNodeFactory
} // namespace tolvin
