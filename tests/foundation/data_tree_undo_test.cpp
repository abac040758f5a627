/*
 * Checks that DataTree edits made with an UndoManager can be undone and redone, and which edits
 * leave no trace in the history. The fixture ties one tree, one undo history and one event log
 * together. Tests prepare a starting state by passing nullptr as the undo manager, which keeps
 * that step out of the history, then make the edit under test with &undo and step back and forth.
 * Actions performed without a beginNewTransaction call between them are reverted by a single undo.
 */
#include "foundation/data_tree.h"
#include "foundation/identifiers.h"
#include "tests/support/recording_tree_listener.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvin;
using test::TreeEvent;
using Events = std::vector<TreeEvent>;

const auto& rootType = ids::AudioGraph;
const auto& nodeType = ids::Node;
const auto& leafType = ids::Cable;
const auto& p = ids::value;
const auto& q = ids::gain;

// A new fixture is built for each test, so history, tree and log start empty. The tree uses
// nodeType, and its listener is attached before the test body runs, so setup edits are logged too
// and tests clear the log where they compare it.
struct UndoFixture : ::testing::Test
{
    juce::UndoManager undo;
    DataTree tree { nodeType };
    Events log;
    // Must stay declared after log, because it is given that member's address.
    test::RecordingTreeListener listener { "listener", &log };

    UndoFixture() { tree.addListener (&listener); }

    // Reads the p value of each child in order, so a whole child list can be compared with a short
    // list of numbers.
    std::vector<juce::var> childTags() const
    {
        std::vector<juce::var> tags;
        for (int i = 0; i < tree.getNumChildren(); ++i)
            tags.push_back (tree.getChild (i).getProperty (p));
        return tags;
    }
};

TEST_F (UndoFixture, SetPropertyIsUndoneAndRedone)
{
    tree.setProperty (p, 1, &undo);
    // Without this call both edits would share one transaction, and the first undo would remove p
    // instead of bringing back 1.
    undo.beginNewTransaction();
    tree.setProperty (p, 2, &undo);
    EXPECT_EQ (tree.getProperty (p), juce::var (2));

    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (tree.getProperty (p), juce::var (1));
    ASSERT_TRUE (undo.undo());
    EXPECT_FALSE (tree.hasProperty (p)) << "undoing an addition removes the property";
    ASSERT_TRUE (undo.redo());
    ASSERT_TRUE (undo.redo());
    EXPECT_EQ (tree.getProperty (p), juce::var (2));
    // Two edits, two undos and two redos each notify once, which gives six events.
    EXPECT_EQ (log.size(), 6u);
}

TEST_F (UndoFixture, EqualValueAcrossTypesRecordsNothing)
{
    // Setup with nullptr leaves the history empty, so canUndo below answers for the integer call
    // alone.
    tree.setProperty (p, "1", nullptr);
    log.clear();

    // The string "1" and the integer 1 compare equal as juce::var values, so this counts as no
    // change: no action, no event, and the value stays a string.
    tree.setProperty (p, 1, &undo);

    EXPECT_FALSE (undo.canUndo());
    EXPECT_TRUE (tree.getProperty (p).isString()) << "the stored value is left alone";
    EXPECT_TRUE (log.empty());
}

TEST_F (UndoFixture, RemovePropertyIsUndoneAndMissingOnesRecordNothing)
{
    tree.setProperty (p, 1, nullptr);
    tree.setProperty (q, 2, nullptr);

    // Removing a property that isn't there must not leave an empty step for the user to undo.
    tree.removeProperty (juce::Identifier ("missing"), &undo);
    EXPECT_FALSE (undo.canUndo());

    tree.removeProperty (p, &undo);
    EXPECT_FALSE (tree.hasProperty (p));
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (tree.getProperty (p), juce::var (1));
    ASSERT_TRUE (undo.redo());
    EXPECT_FALSE (tree.hasProperty (p));
}

// The excluded listener applies only to the original call. Undo notifies both listeners, in the
// order they were added, because the one that made the edit doesn't know that it was reverted.
TEST_F (UndoFixture, ExcludedListenerIsSkippedOnPerformButHearsUndo)
{
    test::RecordingTreeListener other ("other", &log);
    tree.addListener (&other);

    tree.setProperty (p, 1, &undo, &listener);
    EXPECT_EQ (log, (Events { TreeEvent::changed ("other", tree, p) }));

    log.clear();
    undo.undo();
    EXPECT_EQ (log, (Events { TreeEvent::changed ("listener", tree, p), TreeEvent::changed ("other", tree, p) }));
}

TEST_F (UndoFixture, CoalescedChangesUndoToTheValueBeforeTheFirst)
{
    tree.setProperty (p, 1, nullptr);
    undo.beginNewTransaction();

    tree.setProperty (p, 2, &undo);
    tree.setProperty (p, 3, &undo);
    tree.setProperty (p, 4, &undo);

    // The three sets merge into one action that keeps the oldest previous value and the newest
    // one: 1 to 2, 2 to 3 and 3 to 4 become 1 to 4. Undo therefore gives 1 and redo gives 4, with
    // no stop at 2 or 3.
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 1);
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (tree.getProperty (p), juce::var (1));
    EXPECT_FALSE (undo.canUndo());
    ASSERT_TRUE (undo.redo());
    EXPECT_EQ (tree.getProperty (p), juce::var (4));
}

TEST_F (UndoFixture, AdditionsDeletionsAndOtherPropertiesDoNotCoalesce)
{
    DataTree other (nodeType, { { p, 0 } });
    tree.setProperty (q, 0, nullptr);
    undo.beginNewTransaction();

    tree.setProperty (p, 1, &undo);  // adds p
    tree.setProperty (p, 2, &undo);  // change after an addition
    tree.setProperty (q, 1, &undo);  // another property
    other.setProperty (p, 1, &undo); // another node
    tree.removeProperty (q, &undo);  // a deletion

    // Five calls stay five actions. One undo reverts them from last to first: q returns as 1, p of
    // the other node goes to 0, q goes to 0, p goes to 1, and finally p is removed.
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 5);
    ASSERT_TRUE (undo.undo());
    EXPECT_FALSE (tree.hasProperty (p));
    EXPECT_EQ (tree.getProperty (q), juce::var (0));
    EXPECT_EQ (other.getProperty (p), juce::var (0));
}

TEST_F (UndoFixture, AddChildIsUndoneAndRedone)
{
    DataTree first (leafType, { { p, 1 } }), second (leafType, { { p, 2 } });
    tree.addChild (first, -1, nullptr);
    log.clear();

    // Index 0 puts the new child before the existing one, so undo has to remove index 0 and not
    // the last child. The removed event below carries that same index.
    tree.addChild (second, 0, &undo);
    EXPECT_EQ (childTags(), (std::vector<juce::var> { 2, 1 }));
    EXPECT_EQ (second.getParent(), tree);

    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (childTags(), (std::vector<juce::var> { 1 }));
    EXPECT_FALSE (second.getParent().isValid());

    ASSERT_TRUE (undo.redo());
    EXPECT_EQ (childTags(), (std::vector<juce::var> { 2, 1 }));
    EXPECT_EQ (log,
               (Events { TreeEvent::added ("listener", tree, second), TreeEvent::removed ("listener", tree, second, 0),
                         TreeEvent::added ("listener", tree, second) }));
}

TEST_F (UndoFixture, AddChildBeyondTheEndIsRecordedAsAnAppend)
{
    tree.addChild (DataTree (leafType, { { p, 1 } }), -1, nullptr);
    DataTree appended (leafType, { { p, 2 } });

    // With one child present, 99 is past the end and the child lands at index 1. Undo must use
    // that real position, since nothing is at 99.
    tree.addChild (appended, 99, &undo);
    EXPECT_EQ (childTags(), (std::vector<juce::var> { 1, 2 }));

    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (childTags(), (std::vector<juce::var> { 1 }));
}

TEST_F (UndoFixture, RemoveChildIsUndoneAtItsIndex)
{
    for (int i = 1; i <= 3; ++i)
        tree.addChild (DataTree (leafType, { { p, i } }), -1, nullptr);
    // Taken before the removal, to compare with the child that undo puts back.
    const auto middle = tree.getChild (1);

    // Three children have indices 0 to 2, so 5 matches none and nothing is recorded.
    tree.removeChild (5, &undo);
    EXPECT_FALSE (undo.canUndo());

    tree.removeChild (1, &undo);
    EXPECT_EQ (childTags(), (std::vector<juce::var> { 1, 3 }));

    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (childTags(), (std::vector<juce::var> { 1, 2, 3 }));
    EXPECT_EQ (tree.getChild (1), middle);
    ASSERT_TRUE (undo.redo());
    EXPECT_EQ (childTags(), (std::vector<juce::var> { 1, 3 }));
}

TEST_F (UndoFixture, ReparentingIsUndoneAsOneTransaction)
{
    DataTree oldParent (rootType);
    DataTree child (leafType);
    // Siblings on both sides put the child at index 1, so an undo that merely appended it would
    // give 2 and fail.
    oldParent.addChild (DataTree (leafType), -1, nullptr);
    oldParent.addChild (child, -1, nullptr);
    oldParent.addChild (DataTree (leafType), -1, nullptr);
    undo.beginNewTransaction();

    // Adding a child that already has a parent moves it: it leaves oldParent and joins tree. Both
    // halves must fall in the same transaction, so that one undo restores the old parent and
    // position and leaves nothing more to undo.
    tree.addChild (child, -1, &undo);
    EXPECT_EQ (child.getParent(), tree);
    EXPECT_EQ (oldParent.getNumChildren(), 2);

    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (child.getParent(), oldParent);
    EXPECT_EQ (oldParent.indexOf (child), 1);
    EXPECT_EQ (tree.getNumChildren(), 0);
    EXPECT_FALSE (undo.canUndo());
}
} // namespace
