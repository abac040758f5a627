/*
 * Pins down DataTree: handles that share a node, its properties and children, and the
 * announcements that edits send to listeners. An edit calls the changed node's listeners first and
 * then climbs from parent to parent. Tests compare recorded events with an exact list, so both
 * order and count matter. Registrations belong to the handle that made them and end with it. The
 * last group edits the tree from within callbacks, where listeners, nodes and handles may vanish
 * while an announcement is still under way.
 */
#include "foundation/data_tree.h"
#include "foundation/data_tree_message.h"
#include "tests/support/recording_tree_listener.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace
{
using tolvin::DataTree;
using tolvin::test::RecordingTreeListener;
using tolvin::test::TreeEvent;
using Events = std::vector<TreeEvent>;

const juce::Identifier rootType ("Root"), nodeType ("Node"), leafType ("Leaf");
const juce::Identifier p ("p"), q ("q"), r ("r");

/** Sets its flag when destroyed; held in a property, it shows when a node dies. */
struct DestructionFlag final : juce::ReferenceCountedObject
{
    // Keeps a reference to the caller's bool, which must therefore outlive the object and the node
    // holding it.
    explicit DestructionFlag (bool& f) : flag (f) {}
    ~DestructionFlag() override { flag = true; }
    bool& flag;
};

const juce::Identifier lifeSign ("lifeSign");

// The property holds the only reference to the flag object, so the flag turns true when the node
// dies. Copying the property elsewhere would delay that.
DataTree makeWatchedNode (const juce::Identifier& type, bool& destroyed)
{
    DataTree tree (type);
    tree.setProperty (lifeSign, juce::var (new DestructionFlag (destroyed)), nullptr);
    return tree;
}

/** Root > Node > Leaf, each reachable by a handle. */
struct Chain
{
    DataTree root { rootType };
    DataTree node { nodeType };
    DataTree leaf { leafType };

    // The handles keep all three nodes alive even after a test takes them apart, so a removed node
    // can still be inspected.
    Chain()
    {
        root.addChild (node, -1, nullptr);
        node.addChild (leaf, -1, nullptr);
    }
};

/** "listener:property" for each property change in the log. */
std::vector<std::string> heardChanges (const Events& log)
{
    std::vector<std::string> heard;
    for (const auto& event : log)
        heard.push_back (event.listener + ":" + event.property.toString().toStdString());
    return heard;
}

/** A Chain with a recording listener on each node, all writing to one log. */
struct ListenedChain : Chain
{
    // Declared before the listeners because they are given its address. One shared log shows the
    // order of calls across nodes, which separate logs could not.
    Events log;
    RecordingTreeListener atRoot { "root", &log }, atNode { "node", &log }, atLeaf { "leaf", &log };

    ListenedChain()
    {
        // The registrations belong to the chain's own handles and so last as long as the fixture.
        root.addListener (&atRoot);
        node.addListener (&atNode);
        leaf.addListener (&atLeaf);
    }
};

// Lists the names in stored order, so comparing the result checks the order too.
std::vector<juce::Identifier> propertyNames (const DataTree& tree)
{
    std::vector<juce::Identifier> names;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.push_back (tree.getPropertyName (i));
    return names;
}

//==============================================================================
TEST (DataTree, NullTreeAnswersDefaultsAndIgnoresEdits)
{
    DataTree null;
    RecordingTreeListener listener;

    EXPECT_FALSE (null.isValid());
    EXPECT_TRUE (null.getType().isNull());
    EXPECT_EQ (null.getNumProperties(), 0);
    EXPECT_TRUE (null.getPropertyName (0).isNull());
    EXPECT_TRUE (null.getProperty (p).isVoid());
    EXPECT_EQ (null.getProperty (p, 7), juce::var (7));
    EXPECT_EQ (null.getNumChildren(), 0);
    EXPECT_FALSE (null.getChild (0).isValid());
    EXPECT_FALSE (null.getParent().isValid());
    EXPECT_FALSE (null.getChildWithProperty (p, {}).isValid());
    EXPECT_FALSE (null.createCopy().isValid());

    // There is no node to register with, so neither this listener nor the edits after it may leave
    // a trace.
    null.addListener (&listener);
    null.setProperty (p, 1, nullptr);
    null.removeProperty (p, nullptr);
    null.copyPropertiesFrom (DataTree (nodeType, { { p, 1 } }));
    null.addChild (DataTree (nodeType), -1, nullptr);
    null.removeChild (0, nullptr);
    null.removeListener (&listener);

    EXPECT_EQ (null.getNumProperties(), 0);
    EXPECT_EQ (null.getNumChildren(), 0);
    EXPECT_TRUE (listener.events().empty());
}

TEST (DataTree, QueriesOnAValidTree)
{
    const DataTree tree (nodeType, { { p, 1 }, { q, "two" } });

    EXPECT_EQ (tree.getType(), nodeType);
    EXPECT_EQ (propertyNames (tree), (std::vector { p, q }));
    // With two properties the valid indices are 0 and 1, so 2 is the first one past the end.
    for (const int outOfRange : { -1, 2, 100 })
        EXPECT_TRUE (tree.getPropertyName (outOfRange).isNull()) << outOfRange;

    EXPECT_EQ (tree.getProperty (q), juce::var ("two"));
    EXPECT_TRUE (tree.getProperty (r).isVoid());
    EXPECT_EQ (tree.getProperty (p, 9), juce::var (1));
    // The default is for missing properties only; the line before shows that a stored value wins
    // over it.
    EXPECT_EQ (tree.getProperty (r, 9), juce::var (9));
}

// Covers properties at different positions, one that was removed and set again, and one whose
// stored value is void.
TEST (DataTree, LookupsFindEachPropertyWhereverItStandsAndNothingElse)
{
    const juce::Identifier s ("s"), t ("t");
    DataTree tree (nodeType, { { p, 1 }, { q, "two" }, { r, 3.5 }, { s, juce::var() } });
    // Removing q and setting it again moves it to the end, giving p, r, s, q. A lookup that relied
    // on the original positions would miss it.
    tree.removeProperty (q, nullptr);
    tree.setProperty (q, "again", nullptr);

    const struct
    {
        juce::Identifier name;
        juce::var stored;
    } cases[] = {
        { p, 1 },
        { r, 3.5 },
        { s, juce::var() },
        { q, "again" },
        // The same text gives the same pooled identifier, so a name made anew finds the property.
        { juce::Identifier (juce::String ("r")), 3.5 },
    };

    for (const auto& c : cases)
    {
        const auto what = c.name.toString();
        EXPECT_TRUE (tree.hasProperty (c.name)) << what;
        EXPECT_TRUE (tree.getProperty (c.name).equalsWithSameType (c.stored)) << what;
        // For s this must give the stored void and not 9: a property that exists with a void value
        // is not a missing one. The comparison includes the type because plain var equality would
        // accept "1" for 1.
        EXPECT_TRUE (tree.getProperty (c.name, 9).equalsWithSameType (c.stored)) << what;
    }

    // "P" differs from p in case only, and the last one is the null identifier, which must not
    // match anything either.
    for (const auto& absent : { t, juce::Identifier ("P"), juce::Identifier() })
    {
        const auto what = absent.toString();
        EXPECT_FALSE (tree.hasProperty (absent)) << what;
        EXPECT_TRUE (tree.getProperty (absent).isVoid()) << what;
        EXPECT_EQ (tree.getProperty (absent, 9), juce::var (9)) << what;
    }
}

TEST (DataTree, ConstructionWithChildrenTakesThemFromTheirOldParent)
{
    DataTree oldParent (rootType);
    DataTree moved (leafType), fresh (leafType);
    oldParent.addChild (moved, -1, nullptr);
    RecordingTreeListener listener;
    oldParent.addListener (&listener);

    // The null tree in the list is skipped without leaving a gap, so moved ends up at index 1. It
    // has a parent already, which loses it and announces the removal from index 0.
    const DataTree tree (nodeType, { { q, 2 }, { p, 1 } }, { fresh, DataTree(), moved });

    EXPECT_EQ (propertyNames (tree), (std::vector { q, p }));
    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_EQ (tree.getChild (0), fresh);
    EXPECT_EQ (tree.getChild (1), moved);
    EXPECT_EQ (moved.getParent(), tree);
    EXPECT_EQ (oldParent.getNumChildren(), 0);
    EXPECT_EQ (listener.events(), (Events { TreeEvent::removed ("listener", oldParent, moved, 0) }));
}

// Values are compared by var equality, under which 1 and "1" are equal. The text "1" therefore
// finds first, which holds the number, because it comes before second.
TEST (DataTree, ChildWithPropertyComparesAcrossTypesAndTakesTheFirst)
{
    DataTree first (leafType, { { p, 1 } }), second (leafType, { { p, "1" } }), unnamed (leafType);
    const DataTree tree (nodeType, {}, { unnamed, first, second });

    EXPECT_EQ (tree.getChildWithProperty (p, 1), first);
    EXPECT_EQ (tree.getChildWithProperty (p, "1"), first);
    // A child without p reads as void and so matches a search for void.
    EXPECT_EQ (tree.getChildWithProperty (p, juce::var()), unnamed);
    EXPECT_FALSE (tree.getChildWithProperty (p, 2).isValid());
}

TEST (DataTree, ChildWithTextPropertyFindsWhatAStringValueWould)
{
    // Prefixes and extensions of one another, a number that reads as a text, a
    // text beyond ASCII, and children without the property or with another.
    const DataTree tree (nodeType, {},
                         { DataTree (leafType), DataTree (leafType, { { q, "gain" } }),
                           DataTree (leafType, { { p, "gain2" } }), DataTree (leafType, { { p, "gain" } }),
                           DataTree (leafType, { { p, "ga" } }), DataTree (leafType, { { p, 7 } }),
                           DataTree (leafType, { { p, 2.5 } }), DataTree (leafType, { { p, "" } }),
                           DataTree (leafType, { { p, juce::String (juce::CharPointer_UTF8 ("h\xc3\xb6he")) } }),
                           DataTree (leafType, { { p, "7" } }) });

    for (const auto* text :
         { "gain", "gain2", "ga", "g", "gain22", "7", "2.5", "", "h\xc3\xb6he", "h\xc3\xb6", "none" })
    {
        // The lookup by var serves as the reference, so the test demands agreement between the two
        // lookups rather than listing a result for each text.
        const auto expected = tree.getChildWithProperty (p, juce::String (juce::CharPointer_UTF8 (text)));
        EXPECT_EQ (tree.getChildWithTextProperty (p, text), expected) << text;
        // A view into a longer text ends where the view does.
        const auto longer = std::string (text) + ".rest";
        EXPECT_EQ (tree.getChildWithTextProperty (p, std::string_view (longer).substr (0, std::strlen (text))),
                   expected)
            << text;
    }

    // Child 2 holds "gain2" and comes earlier, so a match by prefix would stop there.
    EXPECT_EQ (tree.getChildWithTextProperty (p, "gain"), tree.getChild (3));
    // Child 5 holds the number 7 and child 9 the text "7"; the earlier one wins although its type
    // differs.
    EXPECT_EQ (tree.getChildWithTextProperty (p, "7"), tree.getChild (5));
    // Children 0 and 1 have no p at all. A missing property is not an empty text, so the search
    // goes on to child 7.
    EXPECT_EQ (tree.getChildWithTextProperty (p, ""), tree.getChild (7));
    EXPECT_FALSE (DataTree().getChildWithTextProperty (p, "gain").isValid());
}

// Two trees are equivalent when type, properties and children agree all the way down. The order of
// properties does not count, the order of children does.
TEST (DataTree, EquivalenceComparesContentNotIdentity)
{
    const auto make = [] (juce::var pValue, const juce::Identifier& firstChild, const juce::Identifier& secondChild)
    {
        return DataTree (nodeType, { { p, pValue }, { q, 2 } },
                         { DataTree (firstChild, { { r, 3 } }), DataTree (secondChild) });
    };
    const auto reference = make (1, leafType, nodeType);

    EXPECT_TRUE (reference.isEquivalentTo (make (1, leafType, nodeType)));
    // var equality: the string "1" is equivalent to the number 1.
    EXPECT_TRUE (reference.isEquivalentTo (make ("1", leafType, nodeType)));
    // The same properties in reverse order must not matter.
    EXPECT_TRUE (reference.isEquivalentTo (
        DataTree (nodeType, { { q, 2 }, { p, 1 } }, { DataTree (leafType, { { r, 3 } }), DataTree (nodeType) })));

    EXPECT_FALSE (reference.isEquivalentTo (make (5, leafType, nodeType)));
    // The same two child types in swapped places must matter.
    EXPECT_FALSE (reference.isEquivalentTo (make (1, nodeType, leafType)));
    EXPECT_FALSE (reference.isEquivalentTo (DataTree (rootType, { { p, 1 }, { q, 2 } })));

    auto extraProperty = make (1, leafType, nodeType);
    // The additional property is on the other tree only. Checking that each of the reference's
    // properties is found there would miss it.
    extraProperty.setProperty (r, 0, nullptr);
    EXPECT_FALSE (reference.isEquivalentTo (extraProperty));

    auto deepDifference = make (1, leafType, nodeType);
    // getChild returns a handle to the same node, so this edits the tree itself. The difference
    // lies one level down and shows that children are compared in full.
    deepDifference.getChild (0).setProperty (r, 4, nullptr);
    EXPECT_FALSE (reference.isEquivalentTo (deepDifference));

    EXPECT_FALSE (reference.isEquivalentTo (DataTree()));
}

TEST (DataTree, CreateCopyIsDeepDetachedAndUnheard)
{
    Chain chain;
    chain.leaf.setProperty (p, 1, nullptr);
    chain.node.setProperty (q, "x", nullptr);
    RecordingTreeListener listener;
    chain.root.addListener (&listener);
    chain.node.addListener (&listener);

    // Copies from the middle of the chain: the leaf must come along, while the link to the root
    // must not.
    const auto copy = chain.node.createCopy();

    EXPECT_TRUE (copy.isEquivalentTo (chain.node));
    EXPECT_NE (copy, chain.node);
    EXPECT_FALSE (copy.getParent().isValid());
    ASSERT_EQ (copy.getNumChildren(), 1);
    auto copiedLeaf = copy.getChild (0);
    EXPECT_NE (copiedLeaf, chain.leaf);
    EXPECT_EQ (copiedLeaf.getParent(), copy);

    // Edits at the deepest copied level would show up in the original, or be heard there, if any
    // node or registration were shared.
    copiedLeaf.setProperty (p, 2, nullptr);
    copiedLeaf.addChild (DataTree (leafType), -1, nullptr);
    EXPECT_EQ (chain.leaf.getProperty (p), juce::var (1));
    EXPECT_EQ (chain.leaf.getNumChildren(), 0);
    EXPECT_TRUE (listener.events().empty());
}

//==============================================================================
TEST (DataTree, SetPropertyAnnouncesOnlyRealChanges)
{
    struct Case
    {
        const char* what;
        juce::var before, after;
        bool announced;
    };
    const Case cases[] = {
        { "equal value of the same type", 1, 1, false },        { "equal string", "a", "a", false },
        { "number over the same digit as text", "1", 1, true }, { "text over the same number", 1, "1", true },
        { "double over an equal int", 1, 1.0, true },           { "other value", 1, 2, true },
        { "void over a value", 1, juce::var(), true },
    };

    for (const auto& c : cases)
    {
        DataTree tree (nodeType, { { p, c.before } });
        RecordingTreeListener listener;
        tree.addListener (&listener);

        tree.setProperty (p, c.after, nullptr);

        EXPECT_EQ (listener.events().size(), c.announced ? 1u : 0u) << c.what;
        // Checks the type as well, so a write that was announced but kept the old type would be
        // caught.
        EXPECT_TRUE (tree.getProperty (p).equalsWithSameType (c.announced ? c.after : c.before)) << c.what;
    }
}

// Setting an existing property keeps its place, so r stays first after its second write. Removal
// closes the gap and is announced as a change of that property.
TEST (DataTree, PropertiesKeepTheirOrderThroughAddAndRemove)
{
    DataTree tree (nodeType);
    RecordingTreeListener listener;
    tree.addListener (&listener);

    tree.setProperty (r, 1, nullptr);
    tree.setProperty (p, 2, nullptr);
    tree.setProperty (q, 3, nullptr);
    tree.setProperty (r, 4, nullptr);
    EXPECT_EQ (propertyNames (tree), (std::vector { r, p, q }));

    tree.removeProperty (p, nullptr);
    // The property is already gone, so this call must be silent: four writes and one removal make
    // five events.
    tree.removeProperty (p, nullptr);
    EXPECT_EQ (propertyNames (tree), (std::vector { r, q }));

    EXPECT_EQ (listener.events(),
               (Events { TreeEvent::changed ("listener", tree, r), TreeEvent::changed ("listener", tree, p),
                         TreeEvent::changed ("listener", tree, q), TreeEvent::changed ("listener", tree, r),
                         TreeEvent::changed ("listener", tree, p) }));
}

// The excluded listener is registered on the leaf and on the root. Skipping it only at the changed
// node would let the root call it.
TEST (DataTree, ExcludedListenerIsSkippedAtEveryLevel)
{
    Chain chain;
    Events log;
    RecordingTreeListener excluded ("excluded", &log), other ("other", &log);
    chain.leaf.addListener (&excluded);
    chain.leaf.addListener (&other);
    chain.root.addListener (&excluded);

    chain.leaf.setProperty (p, 1, nullptr, &excluded);
    EXPECT_EQ (log, (Events { TreeEvent::changed ("other", chain.leaf, p) }));

    // Removal excludes nobody.
    log.clear();
    // removeProperty has no listener to exclude, so the same registrations now give three events:
    // two at the leaf and one at the root.
    chain.leaf.removeProperty (p, nullptr);
    EXPECT_EQ (log,
               (Events { TreeEvent::changed ("excluded", chain.leaf, p), TreeEvent::changed ("other", chain.leaf, p),
                         TreeEvent::changed ("excluded", chain.leaf, p) }));
}

TEST (DataTree, CopyPropertiesFromRemovesFromTheEndThenSetsInSourceOrder)
{
    DataTree tree (nodeType, { { p, 1 }, { q, 2 }, { r, 3 } });
    const juce::Identifier s ("s");
    const DataTree source (nodeType, { { r, 3 }, { s, 4 }, { p, 5 } });
    RecordingTreeListener listener;
    tree.addListener (&listener);

    // Only q is missing from the source and is removed first. Then r is written with its old value
    // 3 and stays silent, s is appended, and p changes from 1 to 5 in its old place. This leaves
    // p, r, s and the events q, s, p.
    tree.copyPropertiesFrom (source);

    EXPECT_EQ (propertyNames (tree), (std::vector { p, r, s }));
    EXPECT_EQ (tree.getProperty (p), juce::var (5));
    EXPECT_EQ (listener.events(),
               (Events { TreeEvent::changed ("listener", tree, q), TreeEvent::changed ("listener", tree, s),
                         TreeEvent::changed ("listener", tree, p) }));

    listener.events().clear();
    // With nothing to keep, the removals run from the last property to the first: s, r, p.
    tree.copyPropertiesFrom (DataTree (nodeType));
    EXPECT_EQ (tree.getNumProperties(), 0);
    EXPECT_EQ (listener.events(),
               (Events { TreeEvent::changed ("listener", tree, s), TreeEvent::changed ("listener", tree, r),
                         TreeEvent::changed ("listener", tree, p) }));
}

//==============================================================================
TEST (DataTree, AddChildInsertsAtTheIndexOrAppends)
{
    struct Case
    {
        int index;
        int expectedPosition;
    };
    for (const auto& c :
         { Case { -1, 2 }, Case { 0, 0 }, Case { 1, 1 }, Case { 2, 2 }, Case { 50, 2 }, Case { -7, 2 } })
    {
        DataTree parent (nodeType, {}, { DataTree (leafType), DataTree (leafType) });
        DataTree child (nodeType);
        RecordingTreeListener listener;
        parent.addListener (&listener);

        parent.addChild (child, c.index, nullptr);

        EXPECT_EQ (parent.getNumChildren(), 3);
        EXPECT_EQ (parent.indexOf (child), c.expectedPosition) << c.index;
        EXPECT_EQ (child.getParent(), parent);
        EXPECT_EQ (listener.events(), (Events { TreeEvent::added ("listener", parent, child) })) << c.index;
    }
}

// An index that was looked up earlier may be wrong once siblings before it change. After an
// insertion at the front, the child once found at 0 has to be found at 1.
TEST (DataTree, IndicesStayRightWhileSiblingsComeAndGoBeforeThem)
{
    struct Case
    {
        const char* name;
        std::function<void (DataTree& parent)> edit;
    };
    const Case cases[] = {
        { "a child inserted first", [] (DataTree& parent) { parent.addChild (DataTree (leafType), 0, nullptr); } },
        { "the first child removed", [] (DataTree& parent) { parent.removeChild (0, nullptr); } },
        { "a middle child removed", [] (DataTree& parent) { parent.removeChild (2, nullptr); } },
        { "the last child moved first", [] (DataTree& parent) { parent.addChild (parent.getChild (4), 0, nullptr); } },
        { "a copy of the parent", [] (DataTree& parent) { parent = parent.createCopy(); } },
    };
    for (const auto& c : cases)
    {
        DataTree parent (nodeType);
        for (int i = 0; i < 5; ++i)
            parent.addChild (DataTree (leafType), -1, nullptr);
        // Every child looked up once before the edit, as a walk over the tree does.
        for (int i = 0; i < parent.getNumChildren(); ++i)
            ASSERT_EQ (parent.indexOf (parent.getChild (i)), i);

        // For the copied parent this swaps the handle to new nodes, whose indices have never been
        // asked for.
        c.edit (parent);

        for (int i = 0; i < parent.getNumChildren(); ++i)
        {
            const auto child = parent.getChild (i);
            // The position that getChild answers to is the truth here. The handle, the cursor and
            // the path must all agree with it, since each has to know a child's index.
            EXPECT_EQ (parent.indexOf (child), i) << c.name;
            EXPECT_EQ (DataTree::Cursor (child).getIndexInParent(), i) << c.name;
            EXPECT_EQ (tolvin::computePath (child, parent).indices[0], static_cast<std::uint32_t> (i)) << c.name;
        }
    }
}

// Taking in itself or an ancestor would close a cycle. These calls must change nothing and
// announce nothing.
TEST (DataTree, AddChildIgnoresNullSelfAncestorsAndPresentChildren)
{
    Chain chain;
    DataTree sibling (leafType);
    chain.node.addChild (sibling, -1, nullptr);
    Events log;
    RecordingTreeListener atRoot ("root", &log), atLeaf ("leaf", &log);
    chain.root.addListener (&atRoot);
    // An addition to the leaf would be announced here first and then climb to the root, so both
    // ends of the chain are watched.
    chain.leaf.addListener (&atLeaf);
    const auto before = chain.root.createCopy();

    chain.leaf.addChild (chain.leaf, -1, nullptr);
    chain.leaf.addChild (chain.node, -1, nullptr);
    chain.leaf.addChild (chain.root, -1, nullptr);
    chain.node.addChild (DataTree(), -1, nullptr);
    // The sibling is already a child at index 1. Adding it again at 0 does not move it.
    chain.node.addChild (sibling, 0, nullptr);

    EXPECT_TRUE (chain.root.isEquivalentTo (before));
    // Leaf and sibling have equal content, so the equivalence check above could not notice that
    // they had changed places.
    EXPECT_EQ (chain.node.indexOf (sibling), 1);
    EXPECT_EQ (chain.node.getParent(), chain.root);
    EXPECT_TRUE (log.empty());
}

// A cursor walks the same links as a handle without counting a reference, so a handle elsewhere
// must keep the node alive while the cursor is used.
TEST (DataTree, CursorStepsAsTheHandlesDoWithoutHoldingTheNodes)
{
    Chain chain;
    DataTree first (leafType), last (leafType), detached (leafType);
    chain.node.addChild (first, 0, nullptr);
    chain.node.addChild (last, -1, nullptr);

    const DataTree::Cursor atNode (chain.node);
    ASSERT_EQ (atNode.getNumChildren(), 3);
    // Runs from one before the first child to one past the last. At both ends the cursor must give
    // the null tree, as getChild does.
    for (int index = -1; index <= 3; ++index)
        EXPECT_EQ (atNode.getChild (index).getTree(), chain.node.getChild (index)) << index;

    struct Case
    {
        const char* name;
        DataTree tree;
        int indexInParent;
    };

    const Case cases[] = {
        { "first child", first, 0 },     { "middle child", chain.leaf, 1 }, { "last child", last, 2 },
        { "only child", chain.node, 0 }, { "root", chain.root, -1 },        { "detached", detached, -1 },
        { "null", DataTree(), -1 },
    };

    for (const auto& c : cases)
    {
        const DataTree::Cursor cursor (c.tree);
        EXPECT_EQ (cursor.isValid(), c.tree.isValid()) << c.name;
        EXPECT_EQ (cursor.getIndexInParent(), c.indexInParent) << c.name;
        EXPECT_EQ (cursor.getParent().getTree(), c.tree.getParent()) << c.name;
        // Comparing cursors directly must agree with comparing the trees behind them, also when
        // both are null.
        EXPECT_EQ (cursor.getParent() == DataTree::Cursor (c.tree.getParent()), true) << c.name;
    }

    // Read before the walk, so any reference taken on the way down, up and down again would raise
    // the later count.
    const auto referencesToLeaf = chain.leaf.getObject()->getReferenceCount();
    auto walker = DataTree::Cursor (chain.root).getChild (0).getChild (1);
    walker = walker.getParent().getChild (1);
    EXPECT_EQ (chain.leaf.getObject()->getReferenceCount(), referencesToLeaf) << "a cursor holds no reference";
    EXPECT_EQ (walker.getTree(), chain.leaf);
}

// Both parents lie under the root, so the root hears the move twice. The removal climbs the whole
// old chain before the first listener hears of the addition.
TEST (DataTree, ReparentingAnnouncesRemovalOnTheOldChainThenAddition)
{
    Chain chain;
    DataTree other (nodeType);
    chain.root.addChild (other, -1, nullptr);
    DataTree first (leafType);
    // Moves the leaf to index 1, so that the index in the removal event is not simply zero.
    chain.node.addChild (first, 0, nullptr);
    Events log;
    RecordingTreeListener atRoot ("root", &log), atOldParent ("old", &log), atNewParent ("new", &log);
    chain.root.addListener (&atRoot);
    chain.node.addListener (&atOldParent);
    other.addListener (&atNewParent);

    other.addChild (chain.leaf, -1, nullptr);

    EXPECT_EQ (chain.leaf.getParent(), other);
    EXPECT_EQ (chain.node.getNumChildren(), 1);
    EXPECT_EQ (log,
               (Events { TreeEvent::removed ("old", chain.node, chain.leaf, 1),
                         TreeEvent::removed ("root", chain.node, chain.leaf, 1),
                         TreeEvent::added ("new", other, chain.leaf), TreeEvent::added ("root", other, chain.leaf) }));
}

TEST (DataTree, RemoveChildAnnouncesToTheParentChainOnly)
{
    ListenedChain chain;
    auto& log = chain.log;

    // The node has one child, so 1 is just past the end. Neither this nor -1 may announce
    // anything.
    chain.node.removeChild (1, nullptr);
    chain.node.removeChild (-1, nullptr);
    EXPECT_TRUE (log.empty());

    // The leaf has its own listener in the same log, yet only the node and the root may report: a
    // removed child is not told of its removal.
    chain.node.removeChild (0, nullptr);

    EXPECT_FALSE (chain.leaf.getParent().isValid());
    EXPECT_EQ (chain.node.getNumChildren(), 0);
    EXPECT_EQ (log, (Events { TreeEvent::removed ("node", chain.node, chain.leaf, 0),
                              TreeEvent::removed ("root", chain.node, chain.leaf, 0) }));
}

TEST (DataTree, RemovedChildLivesOnlyWhileHeld)
{
    DataTree parent (nodeType);
    bool destroyed = false;
    // The handle returned by makeWatchedNode ends with this statement, which leaves the parent as
    // the only owner of the child.
    parent.addChild (makeWatchedNode (leafType, destroyed), -1, nullptr);
    // Starts as true so that the check below also fails if the listener is never called.
    bool destroyedDuringAnnouncement = true;
    RecordingTreeListener listener;
    listener.onEvent = [&] (const TreeEvent&) { destroyedDuringAnnouncement = destroyed; };
    parent.addListener (&listener);

    parent.removeChild (0, nullptr);

    EXPECT_FALSE (destroyedDuringAnnouncement);
    EXPECT_FALSE (destroyed) << "the recorded event still holds the child";
    // Drops the last handle to the child; the flag must turn true at once and not at some later
    // edit.
    listener.events().clear();
    EXPECT_TRUE (destroyed);
}

// Dropping the root frees the nodes that only their parents held. The one that is still held
// elsewhere survives without a parent.
TEST (DataTree, DestroyingANodeDetachesItsChildrenSilently)
{
    bool nodeDestroyed = false, otherDestroyed = false;
    // Held by pointer so that the test can destroy the root handle at a chosen moment.
    auto root = std::make_unique<DataTree> (rootType);
    DataTree kept (leafType);
    root->addChild (makeWatchedNode (nodeType, nodeDestroyed), -1, nullptr);
    // Two levels deep, so the release has to pass from the root to the node and on to its leaf.
    root->getChild (0).addChild (makeWatchedNode (leafType, otherDestroyed), -1, nullptr);
    root->addChild (kept, -1, nullptr);
    RecordingTreeListener listener;
    kept.addListener (&listener);

    root.reset();

    EXPECT_TRUE (nodeDestroyed);
    EXPECT_TRUE (otherDestroyed);
    EXPECT_FALSE (kept.getParent().isValid());
    EXPECT_TRUE (listener.events().empty());
}

//==============================================================================
TEST (DataTree, AncestorsHearDescendantsWithTheChangedNodesHandle)
{
    ListenedChain chain;
    auto& log = chain.log;

    chain.leaf.setProperty (p, 1, nullptr);
    DataTree grandchild (leafType);
    chain.leaf.addChild (grandchild, -1, nullptr);

    EXPECT_EQ (log,
               (Events { TreeEvent::changed ("leaf", chain.leaf, p), TreeEvent::changed ("node", chain.leaf, p),
                         TreeEvent::changed ("root", chain.leaf, p), TreeEvent::added ("leaf", chain.leaf, grandchild),
                         TreeEvent::added ("node", chain.leaf, grandchild),
                         TreeEvent::added ("root", chain.leaf, grandchild) }));
}

// A registration for one property ignores child changes and does not hear descendants. Of the
// seven edits, only setting and removing p on the node itself are heard.
TEST (DataTree, FilteredRegistrationHearsOnlyThatPropertyOfItsOwnNode)
{
    Chain chain;
    RecordingTreeListener listener;
    chain.node.addListener (&listener, p);

    chain.node.setProperty (p, 1, nullptr);
    chain.node.setProperty (q, 1, nullptr);
    chain.leaf.setProperty (p, 1, nullptr);
    chain.root.setProperty (p, 1, nullptr);
    chain.node.addChild (DataTree (leafType), -1, nullptr);
    chain.node.removeChild (0, nullptr);
    chain.node.removeProperty (p, nullptr);

    EXPECT_EQ (listener.events(), (Events { TreeEvent::changed ("listener", chain.node, p),
                                            TreeEvent::changed ("listener", chain.node, p) }));
}

// A registration is told apart by its handle, its listener and its property filter. The repeated
// plain one on the same handle counts once.
TEST (DataTree, OneListenerMayHoldSeveralRegistrations)
{
    DataTree tree (nodeType);
    DataTree secondHandle (tree);
    RecordingTreeListener listener;

    tree.addListener (&listener);
    tree.addListener (&listener);
    tree.addListener (&listener, p);
    secondHandle.addListener (&listener);

    tree.setProperty (p, 1, nullptr);
    // The three are the plain one, the one for p and the one made through the second handle. A
    // change of q leaves out the filtered one and gives two.
    EXPECT_EQ (listener.events().size(), 3u) << "once per distinct registration";

    listener.events().clear();
    tree.setProperty (q, 1, nullptr);
    EXPECT_EQ (listener.events().size(), 2u);

    listener.events().clear();
    // Called through one handle, it removes the entry made through the other as well.
    tree.removeListener (&listener);
    tree.setProperty (p, 2, nullptr);
    EXPECT_TRUE (listener.events().empty()) << "removeListener takes every owner's entries";
}

TEST (DataTree, RegistrationsBelongToTheHandleThatMadeThem)
{
    DataTree tree (nodeType);
    RecordingTreeListener listener;
    auto first = std::make_unique<DataTree> (tree);
    first->addListener (&listener);

    {
        // Copying a handle does not copy its registrations. Otherwise this change would be heard
        // twice.
        DataTree copy (*first);
        copy.setProperty (p, 1, nullptr);
    }
    EXPECT_EQ (listener.events().size(), 1u) << "destroying a copy leaves the registration";

    first.reset();
    tree.setProperty (p, 2, nullptr);
    EXPECT_EQ (listener.events().size(), 1u) << "destroying the owner removes it";
}

// After a move the registrations must follow the new handle, since the old one is about to be
// destroyed.
TEST (DataTree, MovedHandleTakesItsRegistrationsAlong)
{
    DataTree tree (nodeType);
    RecordingTreeListener listener;
    std::vector<DataTree> handles;
    handles.emplace_back (tree);
    handles.front().addListener (&listener, p);

    // Growing the vector moves the handle; the filter must still find its owner.
    for (int i = 0; i < 20; ++i)
        handles.emplace_back (tree);
    tree.setProperty (p, 1, nullptr);
    EXPECT_EQ (listener.events().size(), 1u);

    auto moved = std::make_unique<DataTree> (std::move (handles.front()));
    // Destroys the moved-from handle along with the others. It no longer owns the registration, so
    // the listener must still hear the next change.
    handles.clear();
    tree.setProperty (p, 2, nullptr);
    EXPECT_EQ (listener.events().size(), 2u);

    moved.reset();
    tree.setProperty (p, 3, nullptr);
    EXPECT_EQ (listener.events().size(), 2u);
}

// Registrations stay with the handle, not with the node. Assigning another tree to the handle
// carries them over with their filters.
TEST (DataTree, AssignmentMovesRegistrationsToTheNewNode)
{
    DataTree a (nodeType), b (nodeType);
    Events log;
    RecordingTreeListener first ("first", &log), second ("second", &log), onB ("onB", &log);
    DataTree holderOfB (b);
    holderOfB.addListener (&onB);

    DataTree handle (a);
    handle.addListener (&first);
    handle.addListener (&second, p);

    // The right side is another handle to the same node, so nothing has to move and no entry may
    // be lost or doubled.
    handle = DataTree (a);
    a.setProperty (p, 1, nullptr);
    EXPECT_EQ (log.size(), 2u) << "assigning the same node keeps the registrations";

    log.clear();
    // The moved entries join behind those already on b, which is why onB is called first. Both
    // keep their order, and nobody listens on a any more.
    handle = b;
    a.setProperty (p, 2, nullptr);
    b.setProperty (p, 2, nullptr);
    EXPECT_EQ (log, (Events { TreeEvent::changed ("onB", b, p), TreeEvent::changed ("first", b, p),
                              TreeEvent::changed ("second", b, p) }));

    log.clear();
    // A null tree has no node to carry the registrations, so they end here.
    handle = DataTree();
    b.setProperty (p, 3, nullptr);
    EXPECT_EQ (log, (Events { TreeEvent::changed ("onB", b, p) }));
}

//==============================================================================
TEST (DataTree, ListenerRemovedOrAddedDuringAnAnnouncementIsNotCalled)
{
    for (const bool childAnnouncement : { false, true })
    {
        DataTree tree (nodeType);
        Events log;
        RecordingTreeListener first ("first", &log), second ("second", &log), third ("third", &log),
            late ("late", &log);
        tree.addListener (&first);
        tree.addListener (&second);
        tree.addListener (&third);
        first.onEvent = [&] (const TreeEvent&)
        {
            // Removes a listener that is still waiting for its turn and adds one too late for this
            // round, which leaves first and third.
            tree.removeListener (&second);
            tree.addListener (&late);
        };

        if (childAnnouncement)
            tree.addChild (DataTree (leafType), -1, nullptr);
        else
            tree.setProperty (p, 1, nullptr);

        ASSERT_EQ (log.size(), 2u) << childAnnouncement;
        EXPECT_EQ (log[0].listener, "first");
        EXPECT_EQ (log[1].listener, "third");
    }
}

// After first has removed itself, a walk by position would step from 0 to 1 and pass over second,
// which now stands at 0.
TEST (DataTree, ListenerThatRemovesItselfAndReRegistersIsStillCalledOnce)
{
    DataTree tree (nodeType);
    Events log;
    RecordingTreeListener first ("first", &log), second ("second", &log);
    tree.addListener (&first);
    tree.addListener (&second);
    // second's entry moves from position 1 to position 0: the search past the
    // fast check must still find it.
    first.onEvent = [&] (const TreeEvent&) { tree.removeListener (&first); };

    tree.setProperty (p, 1, nullptr);

    ASSERT_EQ (log.size(), 2u);
    EXPECT_EQ (log[1].listener, "second");
}

// The change starts at the leaf and reaches the root's three listeners. The inner announcements
// run to their end before the outer one goes on with third, still with its own list and its own
// event.
TEST (DataTree, NestedAnnouncementsOfTheSameNodeKeepTheOuterSnapshot)
{
    Chain chain;
    Events log;
    RecordingTreeListener first ("first", &log), second ("second", &log), third ("third", &log);
    for (auto* l : { &first, &second, &third })
        chain.root.addListener (l);
    // Holds the listeners by pointer because their addresses are registered and must not move when
    // the vector grows.
    std::vector<std::unique_ptr<RecordingTreeListener>> added;

    // During the outer announcement: announce a second change of the same
    // node, and add enough listeners that the iteration buffer must grow.
    second.onEvent = [&] (const TreeEvent& e)
    {
        // The inner changes call this listener too. Without the check it would keep adding
        // listeners and announcing again.
        if (e.property != p)
            return;
        chain.root.setProperty (q, 1, nullptr);
        for (int i = 0; i < 64; ++i)
        {
            added.push_back (std::make_unique<RecordingTreeListener> ("added", &log));
            chain.root.addListener (added.back().get());
        }
        chain.root.setProperty (r, 1, nullptr);
    };

    chain.leaf.setProperty (p, 1, nullptr);

    std::vector<std::string> expected { "first:p", "second:p", "first:q",  "second:q",
                                        "third:q", "first:r",  "second:r", "third:r" };
    // The 64 new listeners were registered after q and before r, so they hear r alone. The outer
    // change of p then finishes with third and none of them.
    expected.insert (expected.end(), 64, "added:r");
    expected.push_back ("third:p");
    EXPECT_EQ (heardChanges (log), expected);
    EXPECT_EQ (log.back().tree, chain.leaf);
}

// The outer round begins with a, b, c, d, x. During it a drops x and adds e, so the inner round
// begins with a, b, c, d, e and loses c on its way. Back in the outer round c and x are gone and e
// came too late, which leaves d:p as the last call.
TEST (DataTree, NestedAnnouncementAfterAnEarlierChangeKeepsBothSnapshots)
{
    DataTree tree (nodeType);
    Events log;
    RecordingTreeListener a ("a", &log), b ("b", &log), c ("c", &log), d ("d", &log), e ("e", &log), x ("x", &log);
    for (auto* l : { &a, &b, &c, &d, &x })
        tree.addListener (l);

    // a changes the registrations during both announcements; b starts the
    // inner one after the outer one's registrations have already changed.
    a.onEvent = [&] (const TreeEvent& event)
    {
        if (event.property == p)
        {
            tree.removeListener (&x);
            tree.addListener (&e);
        }
        else
        {
            tree.removeListener (&c);
        }
    };
    b.onEvent = [&] (const TreeEvent& event)
    {
        if (event.property == p)
            tree.setProperty (q, 1, nullptr);
    };

    tree.setProperty (p, 1, nullptr);

    EXPECT_EQ (heardChanges (log), (std::vector<std::string> { "a:p", "b:p", "a:q", "b:q", "d:q", "e:q", "d:p" }));
}

// The exception leaves setProperty in the middle of an announcement, just after the registrations
// have changed. A later announcement must start from a clean state.
TEST (DataTree, ListenerExceptionLeavesTheTreeUsable)
{
    DataTree tree (nodeType);
    Events log;
    RecordingTreeListener thrower ("thrower", &log), late ("late", &log), other ("other", &log);
    tree.addListener (&thrower);
    tree.addListener (&other);
    bool throwNext = true;
    thrower.onEvent = [&] (const TreeEvent&)
    {
        tree.addListener (&late);
        // Sets the flag to false while reading it, so only the first call throws.
        if (std::exchange (throwNext, false))
            throw std::runtime_error ("listener failed");
    };

    EXPECT_THROW (tree.setProperty (p, 1, nullptr), std::runtime_error);
    tree.removeListener (&late);
    log.clear();

    // The thrower adds late again during this round. As in an undisturbed announcement, late must
    // not be called and other must be.
    tree.setProperty (p, 2, nullptr);

    EXPECT_EQ (heardChanges (log), (std::vector<std::string> { "thrower:p", "other:p" }));
}

// The way up is decided after a node's listeners have run. The node's callback cuts it off from
// the root, so the root hears of the removal but not of the property change.
TEST (DataTree, AnnouncementStopsWhereACallbackDetachesTheNode)
{
    ListenedChain chain;
    chain.atNode.onEvent = [&] (const TreeEvent& e)
    {
        if (e.kind == TreeEvent::Kind::propertyChanged)
            chain.root.removeChild (0, nullptr);
    };

    chain.leaf.setProperty (p, 1, nullptr);

    EXPECT_EQ (chain.log,
               (Events { TreeEvent::changed ("leaf", chain.leaf, p), TreeEvent::changed ("node", chain.leaf, p),
                         TreeEvent::removed ("root", chain.root, chain.node, 0) }));
}

// The callback drops the only handle to the root while the root's own listeners are being called.
// The node has to last at least until the callback has fetched a new handle through the leaf.
TEST (DataTree, NodeRetakenDuringItsOwnAnnouncementLivesOn)
{
    auto root = std::make_unique<DataTree> (rootType);
    DataTree leaf (leafType);
    root->addChild (leaf, -1, nullptr);
    bool destroyed = false;
    root->setProperty (lifeSign, juce::var (new DestructionFlag (destroyed)), nullptr);
    DataTree retaken;
    RecordingTreeListener listener;
    root->addListener (&listener);
    listener.onEvent = [&] (const TreeEvent&)
    {
        // Also ends the registration that is being called right now, since it belonged to this
        // handle.
        root.reset();
        retaken = leaf.getParent();
    };

    leaf.setProperty (p, 1, nullptr);

    EXPECT_FALSE (destroyed);
    EXPECT_EQ (leaf.getParent(), retaken);
    // With the last handle gone the node must die, which shows that the announcement left no
    // reference behind.
    retaken = DataTree();
    EXPECT_TRUE (destroyed);
    EXPECT_FALSE (leaf.getParent().isValid());
}

// addChild takes the child from its old parent and announces that before adding it. The listener
// uses this gap, so what was checked before the removal may no longer hold and has to be checked
// again.
TEST (DataTree, ReparentingWhereTheRemovalsListenerMovesTheChildFirst)
{
    for (const bool makeCycle : { false, true })
    {
        DataTree oldParent (rootType), newParent (nodeType), elsewhere (nodeType), child (leafType);
        oldParent.addChild (child, -1, nullptr);
        RecordingTreeListener listener;
        oldParent.addListener (&listener);
        listener.onEvent = [&] (const TreeEvent&)
        {
            if (makeCycle)
                child.addChild (newParent, -1, nullptr);
            else
                elsewhere.addChild (child, -1, nullptr);
        };

        newParent.addChild (child, -1, nullptr);

        // The tree stays a tree: the listener's move stands and nothing is added twice.
        EXPECT_EQ (newParent.getNumChildren(), 0) << makeCycle;
        EXPECT_EQ (oldParent.getNumChildren(), 0) << makeCycle;
        if (makeCycle)
        {
            EXPECT_EQ (newParent.getParent(), child);
            // The child had left its old parent before the listener ran, and the outer addChild
            // gives up, so it stays without one.
            EXPECT_FALSE (child.getParent().isValid());
        }
        else
        {
            EXPECT_EQ (child.getParent(), elsewhere);
            EXPECT_EQ (elsewhere.getNumChildren(), 1);
        }
    }
}

// Each callback destroys the handle through which its own listener was registered, first on the
// leaf and then on the root.
TEST (DataTree, ListenerMayDropTheLastHandlesDuringAnAnnouncement)
{
    auto root = std::make_unique<DataTree> (rootType);
    auto leaf = std::make_unique<DataTree> (leafType);
    root->addChild (*leaf, -1, nullptr);
    bool rootDestroyed = false;
    root->setProperty (lifeSign, juce::var (new DestructionFlag (rootDestroyed)), nullptr);
    Events log;
    RecordingTreeListener first ("first", &log), second ("second", &log), onLeaf ("leaf", &log);
    root->addListener (&first);
    root->addListener (&second);
    leaf->addListener (&onLeaf);
    onLeaf.onEvent = [&] (const TreeEvent&) { leaf.reset(); };
    first.onEvent = [&] (const TreeEvent&) { root.reset(); };

    // A third handle to the leaf, so that the edit is not made through a handle that a callback
    // destroys during the call.
    DataTree changed (root->getChild (0));
    changed.setProperty (p, 1, nullptr);

    // The registrations went with their handles: second is no longer called.
    ASSERT_EQ (log.size(), 2u);
    EXPECT_EQ (log[0].listener, "leaf");
    EXPECT_EQ (log[1].listener, "first");
    log.clear();
    EXPECT_TRUE (rootDestroyed);
}
} // namespace
