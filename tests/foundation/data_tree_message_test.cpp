/*
 * Checks the two parts of a tree message: the path that names a node relative to a root, and
 * assignment between messages of different kinds. computePath climbs from a node to the root and
 * resolvePath walks the same steps back down. assignMessage is tried on every pair of sample
 * messages, since a reused target may hold any kind of change beforehand.
 */
#include "foundation/data_tree_message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
using tolvin::DataTree;
using tolvin::DataTreeMessage;
using tolvin::DataTreePath;

// Paths are stored from the node upwards. E is child 0 of D, D is child 1 of B and B is child 1 of
// Root, which gives { 0, 1, 1 }; resolving has to read them from the back.
TEST (DataTreeMessage, PathsLeadBackToTheirNodeAndNowhereElse)
{
    // Outer > Root > (A, B > (C, D > E)).
    DataTree e ("E"), d ("D", {}, { e }), b ("B", {}, { DataTree ("C"), d });
    DataTree root ("Root", {}, { DataTree ("A"), b });
    // Gives Root a parent of its own, so a path that failed to stop at the given root would come
    // out one step too long.
    DataTree outer ("Outer", {}, { root });

    struct Case
    {
        const char* name;
        DataTree node;
        std::vector<std::uint32_t> indices;
    };

    const Case cases[] = {
        { "the root itself", root, {} },        { "a first child", root.getChild (0), { 0 } },
        { "a second child", b, { 1 } },         { "a grandchild behind a sibling", d, { 1, 1 } },
        { "the deepest node", e, { 0, 1, 1 } },
    };

    for (const auto& c : cases)
    {
        const auto path = tolvin::computePath (c.node, root);
        ASSERT_EQ (path.length, c.indices.size()) << c.name;
        EXPECT_TRUE (std::equal (c.indices.begin(), c.indices.end(), path.indices.begin())) << c.name;
        EXPECT_EQ (tolvin::resolvePath (path, root), c.node) << c.name;
    }

    // The four steps are E in D, D in B, B in Root and Root in Outer.
    EXPECT_EQ (tolvin::computePath (e, DataTree ("Elsewhere")).length, 4u)
        << "a root that is no ancestor stops the path at the top";

    auto outOfRange = tolvin::computePath (e, root);
    // Entry 1 is D's place in B. B has the children 0 and 1, so 2 leads nowhere.
    outOfRange.indices[1] = 2;
    EXPECT_FALSE (tolvin::resolvePath (outOfRange, root).isValid());
    EXPECT_FALSE (tolvin::resolvePath (tolvin::computePath (e, root), DataTree()).isValid());

    DataTreePath incomplete;
    // A length beyond maxDepth marks a path that could not be stored whole. It must give a null
    // tree and not the node its stored part leads to.
    incomplete.length = DataTreePath::maxDepth + 1;
    EXPECT_FALSE (tolvin::resolvePath (incomplete, root).isValid());
}

// Nine messages give 81 pairs, among them changes of kind, of path length and assignments of equal
// content.
TEST (DataTreeMessage, AssignmentMakesAnyMessageEqualToAnyOther)
{
    const DataTree child ("Child", { { "gain", 1 } });
    DataTreePath shortPath, longPath, incompletePath;
    shortPath.length = 1;
    shortPath.indices[0] = 3;
    longPath.length = DataTreePath::maxDepth;
    for (std::uint32_t i = 0; i < longPath.length; ++i)
        longPath.indices[i] = i + 7;
    // Keeps the full set of indices and raises only the length above the limit, which assignment
    // must carry over as it is.
    incompletePath = longPath;
    incompletePath.length = DataTreePath::maxDepth + 5;

    const DataTreeMessage messages[] = {
        {},
        { shortPath, DataTreeMessage::AddChild { child, 2 } },
        { longPath, DataTreeMessage::RemoveChild { 1, "Child" } },
        { shortPath, DataTreeMessage::RemoveChild { 1, "Other" } },
        { longPath, DataTreeMessage::SetProperty { "gain", 0.5 } },
        { shortPath, DataTreeMessage::SetProperty { "gain", "loud" } },
        { incompletePath, DataTreeMessage::SetProperty { "level", 2 } },
        { shortPath, DataTreeMessage::RemoveProperty { "gain" } },
        { longPath, DataTreeMessage::RemoveProperty { "level" } },
    };

    for (const auto& from : messages)
    {
        for (const auto& before : messages)
        {
            auto target = before;
            tolvin::assignMessage (target, from);

            EXPECT_TRUE (target.path == from.path);
            EXPECT_TRUE (tolvin::isEcho (target, from));
            if (const auto* added = std::get_if<DataTreeMessage::AddChild> (&target.change))
            {
                // Equality of trees means the same node, so the child must be shared and not
                // copied. std::get throws if the source holds another kind, which makes this a
                // check of the kind as well.
                EXPECT_EQ (added->child, std::get<DataTreeMessage::AddChild> (from.change).child);
            }
            else if (const auto* removed = std::get_if<DataTreeMessage::RemoveChild> (&target.change))
            {
                EXPECT_EQ (removed->type, std::get<DataTreeMessage::RemoveChild> (from.change).type);
            }
        }
    }
}
} // namespace
