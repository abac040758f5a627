#pragma once

#include "foundation/data_tree.h"

#include <array>
#include <cstdint>
#include <utility>
#include <variant>

namespace tolvin
{
/** Where a node lies below a root: the child indices from the node upwards.
    indices[0] is the node's index in its parent, indices[1] that parent's
    index in its own parent, and so on, up to (not including) the root. */
struct DataTreePath
{
    /** Levels a path stores; a deeper node's path only counts them. */
    static constexpr std::uint32_t maxDepth = 32;

    /** Levels between the node and the root; counted on past maxDepth. */
    std::uint32_t length = 0;
    // After the length, so that a short path shares its cache line with the length.
    std::array<std::uint32_t, maxDepth> indices {};

    /** Whether every level is stored, so that the path can be resolved. */
    bool isComplete() const noexcept { return length <= maxDepth; }

    /** Same length and the same stored indices. */
    bool operator== (const DataTreePath& other) const noexcept;
};

// The kinds of change a DataTreeMessage holds, declared outside it so that
// each is complete where std::variant needs it.

/** child (a copy made by the sender) was added at index of the path's
    node; index is -1 when the child was not found there. */
struct DataTreeAddChild
{
    DataTree child;
    std::int32_t index = 0;
};

/** The child of that type at index was removed from the path's node. */
struct DataTreeRemoveChild
{
    std::int32_t index = 0;
    juce::Identifier type;
};

/** The path's node now holds value under name. */
struct DataTreeSetProperty
{
    juce::Identifier name;
    juce::var value;
};

/** The path's node no longer holds name. */
struct DataTreeRemoveProperty
{
    juce::Identifier name;
};

/** One change of a tree as a fixed-size record, so that copying it into a
    ring slot only adjusts reference counts. The change comes first and the
    path's unused levels last, so that a message about a node a few levels
    down lies at the start of its slot, in the fewest cache lines that the
    threads at both ends must pass between them. */
struct DataTreeMessage
{
    using AddChild = DataTreeAddChild;
    using RemoveChild = DataTreeRemoveChild;
    using SetProperty = DataTreeSetProperty;
    using RemoveProperty = DataTreeRemoveProperty;

    using Change = std::variant<AddChild, RemoveChild, SetProperty, RemoveProperty>;

    DataTreeMessage() = default;
    /** The change at the node that where addresses. */
    DataTreeMessage (const DataTreePath& where, Change what) : change (std::move (what)), path (where) {}

    /** Defaults to an AddChild of a null tree at index 0, the neutral message. */
    Change change;
    DataTreePath path;
};

/** Makes target equal to source, leaving it alone when it is already the same identifier. */
void assignName (juce::Identifier& target, const juce::Identifier& source);

/** Makes target equal to source, as assignment does, but leaves a name that
    is already the same identifier in place: copying an identifier adjusts the
    reference count of its pooled text, one cache line that the threads at
    both ends of a ring would otherwise pass back and forth for every message. */
void assignMessage (DataTreeMessage& target, const DataTreeMessage& source);

/** The path of node below root; stops at the top when root is not an ancestor.
    A node missing from its parent stores the index -1 (as unsigned). */
DataTreePath computePath (const DataTree& node, const DataTree& root);

/** The node that path addresses below root, or a null tree when an index is out
    of range or the path is not complete. An empty path addresses root. */
DataTree resolvePath (const DataTreePath& path, const DataTree& root);

/** Whether the change equals the last applied one, so that sending it back would
    only echo it: the same path and kind, and the same content (the same or an
    equivalent child and index; the same index; the same name and a strictly
    equal value; the same name). */
bool isEcho (const DataTreeMessage& change, const DataTreeMessage& lastApplied);
} // namespace tolvin
