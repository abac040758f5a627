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

/** The creator of a node class with a static create (tree). */
template <typename Node>
std::unique_ptr<AudioProcessorNode> createFromTree (const NodeCreationArguments& arguments)
{
    return Node::create (arguments.tree);
}

/** The creator of a node class that reads no properties (constructed from nothing). */
template <typename Node>
std::unique_ptr<AudioProcessorNode> createWithoutTree (const NodeCreationArguments&)
{
    return std::make_unique<Node>();
}

/** The creator of a node class that builds an inner graph: it is constructed
    from the tree, a node-creation function over the same factory (which it
    may keep no longer than its construction) and the environment. */
template <typename Node>
std::unique_ptr<AudioProcessorNode> createWithInnerGraph (const NodeCreationArguments& arguments)
{
    return std::make_unique<Node> (arguments.tree, arguments.makeNodeCreationFunction(), arguments.view);
}

/** The entry of a node class: its static typeName and that name's hash, and a creator
    that constructs it from a tree, a node-creation function and the
    environment when it can be, else calls its static create (tree) when it
    has one, else constructs it from nothing. */
template <typename Node>
constexpr NodeType makeNodeType() noexcept
{
    if constexpr (std::is_constructible_v<Node, const DataTree&, const NodeCreationFunction&,
                                          const EngineEnvironmentView&>)
        return { getNodeTypeHash (Node::typeName), &createWithInnerGraph<Node>, Node::typeName };
    else if constexpr (requires (const DataTree& tree) { Node::create (tree); })
        return { getNodeTypeHash (Node::typeName), &createFromTree<Node>, Node::typeName };
    else
        return { getNodeTypeHash (Node::typeName), &createWithoutTree<Node>, Node::typeName };
}
} // namespace tolvin
