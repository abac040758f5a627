#pragma once

#include "engine/audio_processor_node.h"
#include "engine/engine_environment_view.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>

namespace tolvin
{
class ProjectResources;

/** Makes one node from a node tree: what nodes that own inner graphs receive
    to build them. Empty result when the tree names no known type. */
using NodeCreationFunction =
    std::function<std::unique_ptr<AudioProcessorNode> (const DataTree& tree, const EngineEnvironmentView& view)>;

/** The node factory's entry point (AudioNodeFactory::create, in the library
    above the node libraries that joins their tables): the new node, or null
    when the tree names no known type. */
using NodeFactoryFunction = std::unique_ptr<AudioProcessorNode> (*) (const DataTree& tree, ProjectResources& resources,
                                                                     const EngineEnvironmentView& view);

/** What the factory gives every creator. */
struct NodeCreationArguments
{
    const DataTree& tree;
    ProjectResources& resources;
    const EngineEnvironmentView& view;
    /** The factory that is creating this node, for the nodes of inner graphs. */
    NodeFactoryFunction factory;

    /** A node-creation function over the same factory and resources (which must outlive it). */
    NodeCreationFunction makeNodeCreationFunction() const
    {
        return [create = factory, &resources = resources] (const DataTree& innerTree,
                                                           const EngineEnvironmentView& innerView)
        { return create (innerTree, resources, innerView); };
    }
};

/** Creates the node of one type. */
using NodeCreator = std::unique_ptr<AudioProcessorNode> (*) (const NodeCreationArguments& arguments);

/** The 64-bit type hash of a node type name: h = h * 101 + b over every byte
    of the UTF-8 text and then its terminating zero, each byte read as a
    signed 8-bit number, wrapping ("Add" gives 0x40D9815). */
constexpr std::uint64_t getNodeTypeHash (std::string_view name) noexcept
{
    constexpr std::uint64_t multiplier = 101;
    std::uint64_t hash = 0;

    for (const char byte : name)
        hash = hash * multiplier
               + static_cast<std::uint64_t> (static_cast<std::int64_t> (static_cast<std::int8_t> (byte)));

    return hash * multiplier;
}

/** One entry of a node type table: the hash of the type name, its creator and the name. */
struct NodeType
{
    std::uint64_t hash = 0;
    NodeCreator create = nullptr;
    std::string_view name;
};

/** The creator of a node class constructed from the factory's arguments:
    the tree, the project's resources and the engine's environment view (the
    nodes that load samples, impulse responses or models, or run scripts). */
template <typename Node>
std::unique_ptr<AudioProcessorNode> createWithArguments (const NodeCreationArguments& arguments)
{
    return std::make_unique<Node> (arguments);
}

/** The creator of a node class that builds an inner graph: it is constructed
    from the tree, a node-creation function over the same factory (which it
    may keep no longer than its construction) and the environment. */
template <typename Node>
std::unique_ptr<AudioProcessorNode> createWithInnerGraph (const NodeCreationArguments& arguments)
{
    return std::make_unique<Node> (arguments.tree, arguments.makeNodeCreationFunction(), arguments.view);
}

/** The creator of a node class constructed from its tree. */
template <typename Node>
std::unique_ptr<AudioProcessorNode> createFromTree (const NodeCreationArguments& arguments)
{
    return std::make_unique<Node> (arguments.tree);
}

/** The creator of a node class that reads no properties (constructed from nothing). */
template <typename Node>
std::unique_ptr<AudioProcessorNode> createWithoutTree (const NodeCreationArguments&)
{
    return std::make_unique<Node>();
}

/** The creator of a node class, by the first constructor it has of these:
    from the factory's arguments (tree, resources, environment view); from a
    tree, a node-creation function and the environment; from a tree; from
    nothing. */
template <typename Node>
constexpr NodeCreator getNodeCreator() noexcept
{
    if constexpr (std::is_constructible_v<Node, const NodeCreationArguments&>)
        return &createWithArguments<Node>;
    else if constexpr (std::is_constructible_v<Node, const DataTree&, const NodeCreationFunction&,
                                               const EngineEnvironmentView&>)
        return &createWithInnerGraph<Node>;
    else if constexpr (std::is_constructible_v<Node, const DataTree&>)
        return &createFromTree<Node>;
    else
        return &createWithoutTree<Node>;
}

/** The entry of a node class: its static typeName, that name's hash and the class's creator. */
template <typename Node>
constexpr NodeType makeNodeType() noexcept
{
    return { getNodeTypeHash (Node::typeName), getNodeCreator<Node>(), Node::typeName };
}

/** The entry of a node class that the factory knows by a type hash of its
    own rather than its name's (types whose names are not fixed). */
template <typename Node>
constexpr NodeType makeNodeType (std::uint64_t typeHash) noexcept
{
    return { typeHash, getNodeCreator<Node>(), Node::typeName };
}
} // namespace tolvin
