/*
 * Turns the type name in a node's tree into a new node by a binary search over one table of
 * hashes. The table is joined, sorted and checked for duplicates during compilation, so a lookup
 * at run time only hashes the name and searches. The entry found then constructs the node from the
 * tree, the resources and the view.
 */
#include "nodes/factory/audio_node_factory.h"

#include "audio_files/audio_file_formats.h"
#include "engine/engine_node_types.h"
#include "foundation/logging.h"
#include "nodes/dynamics/dynamics_node_types.h"
#include "nodes/events/events_node_types.h"
#include "nodes/filters/filters_node_types.h"

#include <algorithm>
#include <array>

namespace tolvin
{
namespace
{
    // The libraries' tables joined into one, sorted by hash for the search.
    template <std::size_t... sizes>
    constexpr auto joinNodeTypes (const NodeType (&... tables)[sizes])
    {
        std::array<NodeType, (sizes + ...)> joined {};
        auto end = joined.begin();
        ((end = std::copy (std::begin (tables), std::end (tables), end)), ...);
        // Both the binary search in findNodeType and the duplicate check below depend on this
        // order.
        std::sort (joined.begin(), joined.end(), [] (const NodeType& a, const NodeType& b) { return a.hash < b.hash; });
        return joined;
    }

    constexpr auto nodeTypes = joinNodeTypes (engineNodeTypes, dynamicsNodeTypes, eventsNodeTypes, filtersNodeTypes);

    // Sorting puts equal hashes side by side, so comparing neighbours is enough; a clash stops the
    // build.
    static_assert (std::adjacent_find (nodeTypes.begin(), nodeTypes.end(),
                                       [] (const NodeType& a, const NodeType& b) { return a.hash == b.hash; })
                       == nodeTypes.end(),
                   "two node types share a name or a type hash");

    const NodeType* findNodeType (std::uint64_t hash) noexcept
    {
        const auto found = std::lower_bound (nodeTypes.begin(), nodeTypes.end(), hash,
                                             [] (const NodeType& type, std::uint64_t key) { return type.hash < key; });
        // lower_bound gives the first hash not below the key, which for an unknown type is the
        // next larger one or the end, hence both tests.
        return found != nodeTypes.end() && found->hash == hash ? &*found : nullptr;
    }
} // namespace

std::unique_ptr<AudioProcessorNode> AudioNodeFactory::create (const DataTree& tree, ProjectResources& resources,
                                                              const EngineEnvironmentView& view)
{
    const auto typeName = tree.getProperty (ids::nodeType).toString();

    if (typeName.isEmpty())
    {
        luaError ("In NODE: nodeType not defined");
        return nullptr;
    }

    const auto* type = findNodeType (getNodeTypeHash (typeName.toRawUTF8()));
    if (type == nullptr)
        return nullptr;

    // Passing create along gives the type's own creator a way to build further nodes through this
    // same table.
    return type->create ({ tree, resources, view, &AudioNodeFactory::create });
}

ProjectResourceBuilders AudioNodeFactory::makeResourceBuilders()
{
    // None of the linked libraries builds samples, convolution engines or models
    // yet; impulse responses are read with the program's audio formats.
    ProjectResourceBuilders builders;
    // The formats are fetched when this function is called, not while the builders are being put
    // together.
    builders.processingObjects.audioFormats = [] { return AudioFileData::Formats::get(); };
    return builders;
}
} // namespace tolvin
