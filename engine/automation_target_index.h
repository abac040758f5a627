#pragma once

#include "foundation/data_tree.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <string_view>
#include <unordered_map>

namespace tolvin
{
/** Finds the objects of one audio tree by dotted "__objectName" paths, as a
    search of each level's children in order would: the first child of a name
    wins. Each level searched is indexed by name the first time, so resolving a
    thousand paths over a hundred nodes does not compare a hundred names each.

    Built implicitly from the tree, so the parse and bind functions also take a
    plain DataTree. The tree must not change while the index is in use.
    Message thread only. */
class AutomationTargetIndex
{
public:
    AutomationTargetIndex (const DataTree& audioTree); // NOLINT: implicit, see the class comment

    /** The object the path reaches, or a null tree (also for a null audio tree). */
    DataTree find (const juce::String& path) const;
    /** The audio tree searched. */
    const DataTree& getTree() const noexcept { return tree; }

private:
    /** Hashes and compares names by their UTF-8 bytes, so a view finds a juce::String key. */
    static std::string_view bytesOf (std::string_view name) noexcept { return name; }
    static std::string_view bytesOf (const juce::String& name) noexcept { return name.toRawUTF8(); }

    struct NameHash
    {
        using is_transparent = void;
        template <typename Name>
        std::size_t operator() (const Name& name) const noexcept
        {
            return std::hash<std::string_view>() (bytesOf (name));
        }
    };
    struct NameEqual
    {
        using is_transparent = void;
        template <typename A, typename B>
        bool operator() (const A& a, const B& b) const noexcept
        {
            return bytesOf (a) == bytesOf (b);
        }
    };

    /** The children of one object by name; a level holding a name that is not
        a string (it may equal several texts) is searched in order instead. */
    struct Level
    {
        bool searchInOrder = false;
        std::unordered_map<juce::String, DataTree, NameHash, NameEqual> byName;
    };

    DataTree findBelow (const DataTree& parent, std::string_view path) const;
    DataTree findChild (const DataTree& parent, std::string_view name) const;
    static Level indexLevel (const DataTree& parent);

    DataTree tree;
    mutable std::unordered_map<const DataTree::SharedObject*, Level> levels;
};
} // namespace tolvin
