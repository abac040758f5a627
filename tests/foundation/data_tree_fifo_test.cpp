/*
 * Checks that two trees joined by the FIFO follow each other. setTree takes the main tree as side
 * A and returns its copy as side B; changes to one are queued and reach the other when the queue
 * leading there is drained. The drain reports whether anything was waiting, which serves to prove
 * delivery as well as the absence of echoes. Around this round trip the tests cover filters, the
 * limits on ring size and depth, the re-install that repairs lost changes, and the mode that skips
 * the ring.
 */
#include "foundation/data_tree_fifo.h"

#include "foundation/logging.h"
#include "foundation/value_helpers.h"
#include "tests/support/log_capture.h"
#include "tests/support/message_thread.h"
#include "tests/support/realtime_calls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace
{
using tolvin::DataTree;
using tolvin::DataTreeFIFO;
using tolvin::DataTreeMessage;

// Made once up front: creating a juce::Identifier looks its text up in a shared pool, work that
// should stay out of the rounds whose allocations are counted.
const juce::Identifier gain { "gain" }, level { "level" }, x { "x" };

/** A FIFO without filters over a small graph: a root with two nodes. */
struct Mirror
{
    // The four lists filter, in order, what leaves the main tree, what arrives at it, what leaves
    // the copy and what arrives at the copy.
    DataTreeFIFO fifo { {}, {}, {}, {} };
    DataTree main { "AudioGraph", {}, { DataTree ("Node"), DataTree ("Node") } };
    // Members are initialised in the order of declaration, so this has to stay below both the FIFO
    // and the main tree.
    DataTree copy = fifo.setTree (main, {});

    // Looked up anew on each call, so the result follows a replaced copy or a shift of the
    // children.
    DataTree mainNode (int index) const { return main.getChild (index); }
    DataTree copyNode (int index) const { return copy.getChild (index); }
};

/** Runs a step on a thread of its own again and again until stopped, then once
    more, the way the audio thread drains the copy's queue. */
class ReaderThread
{
public:
    explicit ReaderThread (std::function<void()> stepToRun) : step (std::move (stepToRun)) {}

    ~ReaderThread() { stop(); }

    void stop()
    {
        // Makes a second call harmless: the destructor calls stop again after an explicit one, and
        // joining twice would throw.
        if (! thread.joinable())
            return;

        running = false;
        thread.join();
    }

private:
    std::function<void()> step;
    std::atomic<bool> running { true };
    // Has to be the last member. The thread starts during initialisation and uses step and running
    // at once.
    std::thread thread { [this]
                         {
                             while (running)
                                 step();
                             // A message posted after the loop's last step but before the flag was
                             // seen would otherwise stay in the queue.
                             step();
                         } };
};

TEST (DataTreeFIFO, MirrorsBothDirectionsUnderARealReaderWithoutEchoes)
{
    Mirror mirror;
    constexpr int changes = 2000;
    std::atomic<int> readerLoops { 0 };

    {
        // Taken before the reader starts and destroyed after it has been joined. The reader writes
        // level on node 1 while this thread writes gain on node 0, so a change delivered to the
        // wrong place is visible.
        auto copyNode = mirror.copyNode (1);
        ReaderThread reader (
            [&]
            {
                // Answers only what arrived: a reader that wrote on every idle turn
                // could outrun a descheduled main thread and fill its ring.
                if (mirror.fifo.queueToB().processPendingMessages())
                    copyNode.setProperty (level, readerLoops.fetch_add (1) + 1, nullptr);
            });

        for (int i = 1; i <= changes; ++i)
        {
            mirror.mainNode (0).setProperty (gain, i, nullptr);
            // Draining after each change keeps the reader's answers from piling up in the ring
            // towards the main tree.
            mirror.fifo.queueToA().processPendingMessages();
        }
    }

    // The reader's last answers can arrive after the loop's final drain. The block above has
    // joined the reader, so nothing more can follow these.
    mirror.fifo.queueToA().processPendingMessages();

    EXPECT_EQ (mirror.copyNode (0).getProperty (gain), juce::var (changes));
    // The first answer is 1 and each later one is one higher, so the last value equals the number
    // of answers.
    EXPECT_EQ (mirror.mainNode (1).getProperty (level), juce::var (readerLoops.load()));
    EXPECT_FALSE (mirror.main.getChild (0).hasProperty (level)) << "a change reached the wrong node";

    // Everything that arrived was applied without being sent back.
    EXPECT_FALSE (mirror.fifo.queueToB().processPendingMessages());
    EXPECT_FALSE (mirror.fifo.queueToA().processPendingMessages());
    EXPECT_EQ (mirror.fifo.reportDroppedMessages(), false);
}

TEST (DataTreeFIFO, AChangeEqualToTheLastAppliedIsSentOnceTheRingWasFoundEmpty)
{
    Mirror mirror;
    mirror.mainNode (0).setProperty (x, 1, nullptr);
    ASSERT_TRUE (mirror.fifo.queueToB().processPendingMessages());

    // The copy moves away and back to the value that arrived from the main tree.
    mirror.copyNode (0).setProperty (x, 2, nullptr);
    // The copy last received a 1. If that still counted as the latest arrival, this 1 would pass
    // for its echo, and the main tree would stay at 2.
    mirror.copyNode (0).setProperty (x, 1, nullptr);
    ASSERT_TRUE (mirror.fifo.queueToA().processPendingMessages());

    EXPECT_EQ (mirror.mainNode (0).getProperty (x), juce::var (1));
}

/** Answers a value arriving on the copy by storing it again converted, while
    the FIFO still holds the arrival as the copy's last applied message. */
struct Converter : DataTree::Listener
{
    juce::var from, to;

    void propertyChanged (DataTree& tree, const juce::Identifier& property) override
    {
        // Storing the converted value calls this method again. The comparison ends that, provided
        // from and to differ for valuesEqual.
        if (property == x && tolvin::valuesEqual (tree.getProperty (x), from))
            tree.setProperty (x, to, nullptr);
    }
};

TEST (DataTreeFIFO, AConversionOfAnArrivedValueIsNoEchoAndGoesBack)
{
    struct Case
    {
        const char* name;
        juce::var fromMain, convertedOnCopy;
    };

    // The == of juce::var converts between types and would call each of these pairs equal. An echo
    // check built on it would swallow the conversion and leave the main tree with the old type.
    const Case cases[] = {
        { "number to its text", 1, "1" },
        { "text to its number", "1", 1 },
        { "integer to double", 1, 1.0 },
        { "boolean to integer", true, 1 },
    };

    for (const auto& c : cases)
    {
        Mirror mirror;
        Converter converter;
        converter.from = c.fromMain;
        converter.to = c.convertedOnCopy;
        auto copyNode = mirror.copyNode (0);
        copyNode.addListener (&converter);

        mirror.mainNode (0).setProperty (x, c.fromMain, nullptr);
        ASSERT_TRUE (mirror.fifo.queueToB().processPendingMessages()) << c.name;
        // The converter ran inside the drain above, so its answer is already waiting here.
        ASSERT_TRUE (mirror.fifo.queueToA().processPendingMessages()) << c.name;

        EXPECT_TRUE (tolvin::valuesEqual (mirror.mainNode (0).getProperty (x), c.convertedOnCopy)) << c.name;
        // The converter is registered by address, so it is taken off before it goes out of scope.
        copyNode.removeListener (&converter);
    }
}

/** Lets every message pass and counts them. */
struct CountingFilter : DataTreeFIFO::MessageFilter
{
    int seen = 0;

    std::optional<DataTreeMessage> filter (const DataTreeMessage& message, const DataTree&) override
    {
        ++seen;
        return message;
    }
};

TEST (DataTreeFIFO, AnArrivedPropertyIsNotTurnedIntoAMessageOnItsWayBack)
{
    CountingFilter leavingCopy;
    // In the third list the filter sees what leaves the copy.
    DataTreeFIFO fifo { {}, {}, { &leavingCopy }, {} };
    DataTree main ("AudioGraph", {}, { DataTree ("Node") });
    const auto copy = fifo.setTree (main, {});
    Converter converter;
    converter.from = 1;
    converter.to = "1";
    auto copyNode = copy.getChild (0);
    copyNode.addListener (&converter);

    // The converter ignores gain, so this arrival gets no answer. A count of 0 shows that it is
    // recognised before the filters run, not after them.
    main.getChild (0).setProperty (gain, 2, nullptr);
    ASSERT_TRUE (fifo.queueToB().processPendingMessages());
    EXPECT_EQ (leavingCopy.seen, 0);

    // Only the conversion leaves the copy, not the arrival it answered (which then reads as converted).
    main.getChild (0).setProperty (x, 1, nullptr);
    ASSERT_TRUE (fifo.queueToB().processPendingMessages());
    // The arrival changed x on the copy twice, to 1 and then to "1"; a count of 2 would mean the
    // arrival was sent back as well.
    EXPECT_EQ (leavingCopy.seen, 1);
    copyNode.removeListener (&converter);
}

TEST (DataTreeFIFO, ChangesAreMirroredThirtyTwoLevelsDownAndDroppedBelow)
{
    // Depth 0 changes the root itself; 31, 32 and 33 lie around the limit.
    for (const int depth : { 0, 1, 31, 32, 33, 40 })
    {
        DataTreeFIFO fifo { {}, {}, {}, {} };
        int reinstallRequests = 0;
        fifo.setReinstallRequest ([&] { ++reinstallRequests; });

        DataTree main ("AudioGraph");
        auto deepest = main;
        for (int i = 0; i < depth; ++i)
        {
            DataTree child ("Node");
            // Puts the next node at index 1 instead of 0, so a path that was cut short or filled
            // up with zeros would lead to a different node.
            deepest.addChild (DataTree ("Spacer"), -1, nullptr);
            deepest.addChild (child, -1, nullptr);
            deepest = child;
        }

        fifo.setTree (main, {});
        // Taken before the change, this is what side B must still look like when the change is
        // dropped.
        const auto before = main.createCopy();
        deepest.setProperty (x, depth, nullptr);

        // The drop has already happened, but it is logged by reportDroppedMessages, so capturing
        // from here is early enough.
        const tolvin::test::LogCapture log (tolvin::getGeneralLogger());
        // At 32 the change arrives and nothing is reported. At 33 the drain finds nothing, one
        // drop is logged and one re-install is requested.
        const bool mirrored = depth <= 32;
        EXPECT_EQ (fifo.queueToB().processPendingMessages(), mirrored) << depth;
        EXPECT_EQ (fifo.reportDroppedMessages(), ! mirrored) << depth;
        EXPECT_EQ (reinstallRequests, mirrored ? 0 : 1) << depth;
        EXPECT_EQ (log.count ("DataTreeFIFO: dropped 1 changes on their way to side B"), mirrored ? 0 : 1) << depth;

        if (mirrored)
            EXPECT_TRUE (fifo.getTreeB().isEquivalentTo (main)) << depth;
        else
            EXPECT_TRUE (fifo.getTreeB().isEquivalentTo (before)) << "a deep change reached another node at " << depth;

        EXPECT_FALSE (fifo.reportDroppedMessages()) << "reported twice at " << depth;
    }
}

TEST (DataTreeFIFO, AFullRingCountsTheDropAndAsksForAReinstallOnce)
{
    Mirror mirror;
    int reinstallRequests = 0;
    // The request comes while reportDroppedMessages is running, so setTree has to work from inside
    // that call. It returns a new copy, which the mirror must take over for copyNode to read the
    // right tree.
    mirror.fifo.setReinstallRequest (
        [&]
        {
            ++reinstallRequests;
            mirror.copy = mirror.fifo.setTree (mirror.main, {});
        });

    constexpr int waiting = DataTreeFIFO::DataTreeMessageQueue::slotCount - 1;
    // Three more than fit, with no drain in between. With 8 slots, for example, 7 changes would
    // wait, 10 would be sent and 3 lost.
    for (int i = 1; i <= waiting + 3; ++i)
        mirror.mainNode (0).setProperty (gain, i, nullptr);

    // The ring kept the first messages; the copy would stay at the last one that fitted.
    const tolvin::test::LogCapture log (tolvin::getGeneralLogger());
    EXPECT_TRUE (mirror.fifo.reportDroppedMessages());
    EXPECT_EQ (reinstallRequests, 1);
    EXPECT_EQ (log.count ("DataTreeFIFO: dropped 3 changes on their way to side B and 0 on their way to side A"), 1);
    // Both directions share one line, so a single report leaves a single entry.
    EXPECT_EQ (log.texts().size(), 1u);

    EXPECT_EQ (mirror.copyNode (0).getProperty (gain), juce::var (waiting + 3))
        << "the re-install brought the copy back";
    EXPECT_FALSE (mirror.fifo.queueToB().processPendingMessages()) << "the re-install discarded the stale messages";
    EXPECT_FALSE (mirror.fifo.reportDroppedMessages());
}

TEST (DataTreeFIFO, TheRingHoldsOneMessageLessThanItsSlots)
{
    Mirror mirror;
    constexpr int waiting = DataTreeFIFO::DataTreeMessageQueue::slotCount - 1;
    for (int i = 1; i <= waiting + 1; ++i)
        mirror.mainNode (0).setProperty (gain, i, nullptr);

    ASSERT_TRUE (mirror.fifo.queueToB().processPendingMessages());
    // The change that found no room was the newest. The copy therefore stops at waiting instead of
    // waiting + 1, and what was queued earlier is kept.
    EXPECT_EQ (mirror.copyNode (0).getProperty (gain), juce::var (waiting));
}

TEST (DataTreeFIFO, TheMessageThreadReportsDropsOnItsOwn)
{
    Mirror mirror;
    int reinstallRequests = 0;
    mirror.fifo.setReinstallRequest ([&] { ++reinstallRequests; });

    // One change more than the ring can hold, so exactly one is dropped.
    for (int i = 0; i < DataTreeFIFO::DataTreeMessageQueue::slotCount; ++i)
        mirror.mainNode (0).setProperty (gain, i, nullptr);

    // No test code calls reportDroppedMessages here; running the message loop has to be enough to
    // bring the request.
    EXPECT_TRUE (tolvin::test::pumpMessagesUntil ([&] { return reinstallRequests > 0; }));
    EXPECT_EQ (reinstallRequests, 1);
}

TEST (DataTreeFIFO, SetTreeDiscardsWaitingMessagesAndListensToTheNewTrees)
{
    Mirror mirror;
    // Leaves one message waiting in each direction for setTree to discard.
    mirror.mainNode (0).setProperty (gain, 1, nullptr);
    mirror.copyNode (1).setProperty (level, 1, nullptr);

    DataTree newMain ("AudioGraph", { { "name", "second" } }, { DataTree ("Node") });
    // The write to the copy inside this callback is not mirrored: the queue to the main side is
    // empty below.
    auto newCopy = mirror.fifo.setTree (newMain, [] (DataTree& copy) { copy.setProperty ("prepared", true, nullptr); });

    // Equality here means the same node, not the same content; isEquivalentTo compares content.
    EXPECT_EQ (newCopy, mirror.fifo.getTreeB());
    EXPECT_EQ (newMain, mirror.fifo.getTreeA());
    EXPECT_TRUE (newCopy.getProperty ("prepared")) << "the preparation ran on the copy before it took effect";
    EXPECT_FALSE (mirror.fifo.queueToB().processPendingMessages());
    EXPECT_FALSE (mirror.fifo.queueToA().processPendingMessages());

    // The mirror did not take over the new copy, so both of its handles still point into the old
    // trees.
    mirror.mainNode (0).setProperty (gain, 2, nullptr);
    mirror.copyNode (1).setProperty (level, 2, nullptr);
    EXPECT_FALSE (mirror.fifo.queueToB().processPendingMessages()) << "the old trees are no longer heard";
    EXPECT_FALSE (mirror.fifo.queueToA().processPendingMessages());

    newMain.getChild (0).setProperty (gain, 3, nullptr);
    newCopy.setProperty (level, 4, nullptr);
    EXPECT_TRUE (mirror.fifo.queueToB().processPendingMessages());
    EXPECT_TRUE (mirror.fifo.queueToA().processPendingMessages());
    EXPECT_EQ (newCopy.getChild (0).getProperty (gain), juce::var (3));
    EXPECT_EQ (newMain.getProperty (level), juce::var (4));
}

TEST (DataTreeFIFO, ChildChangesArriveAsCopiesAndRemovalsByIndex)
{
    Mirror mirror;
    DataTree added ("Node", { { "name", "added" } }, { DataTree ("Inner") });
    // Goes between the two existing nodes, so the index has to travel with the child: appending it
    // would put it at 2.
    mirror.main.addChild (added, 1, nullptr);
    ASSERT_TRUE (mirror.fifo.queueToB().processPendingMessages());

    const auto arrived = mirror.copy.getChild (1);
    EXPECT_NE (arrived, added);
    EXPECT_TRUE (arrived.isEquivalentTo (added));

    // Changed after the child was delivered, and not drained yet. A shared node would show the
    // value on the copy at once.
    added.getChild (0).setProperty (gain, 5, nullptr);
    EXPECT_FALSE (arrived.getChild (0).hasProperty (gain)) << "the copy shares no node with the sender";
    ASSERT_TRUE (mirror.fifo.queueToB().processPendingMessages());
    EXPECT_EQ (arrived.getChild (0).getProperty (gain), juce::var (5));

    mirror.main.removeChild (0, nullptr);
    // With child 0 gone, index 0 is now the added node, the one that has a name. Applied in the
    // other order, the two messages would look for the name on the wrong node and leave the copy
    // different.
    mirror.mainNode (0).removeProperty ("name", nullptr);
    ASSERT_TRUE (mirror.fifo.queueToB().processPendingMessages());
    EXPECT_TRUE (mirror.copy.isEquivalentTo (mirror.main));
    EXPECT_FALSE (mirror.fifo.queueToA().processPendingMessages()) << "nothing echoed back";
}

/** Records each message it sees and answers with a fixed decision. */
struct ScriptedFilter : DataTreeFIFO::MessageFilter
{
    std::function<std::optional<DataTreeMessage> (const DataTreeMessage&)> decide;
    // Gives both the number of messages this filter saw and the tree that came with each.
    std::vector<DataTree> treesSeen;

    std::optional<DataTreeMessage> filter (const DataTreeMessage& message, const DataTree& tree) override
    {
        treesSeen.push_back (tree);
        return decide (message);
    }
};

TEST (DataTreeFIFO, FiltersRunInOrderOnTheirSideAndMayReplaceOrDrop)
{
    ScriptedFilter replaceValue, dropGain, afterDrop, incoming;
    replaceValue.decide = [] (const DataTreeMessage& message)
    {
        // The message arrives as const, so the new value goes into a copy that is returned in its
        // place.
        auto replaced = message;
        if (auto* set = std::get_if<DataTreeMessage::SetProperty> (&replaced.change))
            set->value = 7;
        return std::optional (replaced);
    };
    dropGain.decide = [] (const DataTreeMessage& message) -> std::optional<DataTreeMessage>
    {
        // An empty optional drops the message; returning it lets it go on to the next filter.
        if (auto* set = std::get_if<DataTreeMessage::SetProperty> (&message.change); set && set->name == gain)
            return std::nullopt;
        return message;
    };
    afterDrop.decide = [] (const DataTreeMessage& message) { return std::optional (message); };
    incoming.decide = afterDrop.decide;

    DataTreeFIFO fifo { { &replaceValue, &dropGain, &afterDrop }, {}, {}, { &incoming } };
    DataTree main ("AudioGraph");
    const auto copy = fifo.setTree (main, {});

    // Gain becomes 7 in the first filter and is dropped by the second. Level becomes 7 as well and
    // passes the rest, which gives counts of 2, 1 and 1.
    main.setProperty (gain, 1, nullptr);
    main.setProperty (level, 1, nullptr);
    ASSERT_TRUE (fifo.queueToB().processPendingMessages());

    EXPECT_FALSE (copy.hasProperty (gain));
    EXPECT_EQ (copy.getProperty (level), juce::var (7)) << "the replacement went on and arrived";
    EXPECT_EQ (replaceValue.treesSeen.size(), 2u);
    EXPECT_EQ (afterDrop.treesSeen.size(), 1u) << "a dropped message reaches no later filter";
    ASSERT_EQ (incoming.treesSeen.size(), 1u);
    // A filter on the way out is given the sender's tree, one on the way in the receiver's.
    EXPECT_EQ (replaceValue.treesSeen[0], main);
    EXPECT_EQ (incoming.treesSeen[0], copy);
}

TEST (DataTreeFIFO, AChangeAFilterMakesOnTheWayArrivesBesideTheOneItSaw)
{
    // Comes before the filter and the FIFO because the filter's lambda refers to it.
    DataTree main ("AudioGraph");
    ScriptedFilter answerGain;
    // Writes to the tree whose change is still being handled, so the filter is entered again for
    // level. That message does not match gain, which ends the recursion.
    answerGain.decide = [&main] (const DataTreeMessage& message)
    {
        if (auto* set = std::get_if<DataTreeMessage::SetProperty> (&message.change); set && set->name == gain)
            main.setProperty (level, static_cast<int> (set->value) * 10, nullptr);
        return std::optional (message);
    };

    DataTreeFIFO fifo { { &answerGain }, {}, {}, {} };
    const auto copy = fifo.setTree (main, {});
    // One change gives two messages: gain 2 and, from within the filter, level 2 * 10 = 20.
    main.setProperty (gain, 2, nullptr);
    ASSERT_TRUE (fifo.queueToB().processPendingMessages());

    EXPECT_EQ (copy.getProperty (gain), juce::var (2));
    EXPECT_EQ (copy.getProperty (level), juce::var (20));
}

TEST (DataTreeFIFO, ACopyNoOtherThreadReadsYetCarriesItsChangesAtOnceBeyondWhatTheRingHolds)
{
    ScriptedFilter dropLevel;
    dropLevel.decide = [] (const DataTreeMessage& message) -> std::optional<DataTreeMessage>
    {
        if (auto* set = std::get_if<DataTreeMessage::SetProperty> (&message.change); set && set->name == level)
            return std::nullopt;
        return message;
    };
    // The second list filters what arrives at the main tree, whichever way the copy's changes
    // travel.
    DataTreeFIFO fifo { {}, { &dropLevel }, {}, {} };
    DataTree main ("AudioGraph", {}, { DataTree ("Node") });
    auto copy = fifo.setTree (main, {});

    // From here the copy's changes are applied to the main tree inside the call that makes them,
    // without passing through the ring.
    fifo.applyCopyChangesAtOnce (true);
    // With nothing drained, the ring would have to drop at least 100 of these.
    constexpr int added = DataTreeFIFO::DataTreeMessageQueue::slotCount + 100;
    for (int i = 0; i < added; ++i)
        copy.getChild (0).addChild (DataTree ("NumberParameter", { { x, i } }), -1, nullptr);
    copy.setProperty (gain, 3, nullptr);
    copy.setProperty (level, 4, nullptr);

    // No queue has been drained up to this point.
    ASSERT_EQ (main.getChild (0).getNumChildren(), added);
    EXPECT_EQ (main.getChild (0).getChild (added - 1).getProperty (x), juce::var (added - 1));
    EXPECT_EQ (main.getProperty (gain), juce::var (3));
    EXPECT_FALSE (main.hasProperty (level)) << "the main side's incoming filters still run";
    EXPECT_FALSE (fifo.reportDroppedMessages());
    EXPECT_FALSE (fifo.queueToB().processPendingMessages()) << "nothing echoes back to the copy";

    fifo.applyCopyChangesAtOnce (false);
    copy.setProperty (gain, 5, nullptr);
    EXPECT_EQ (main.getProperty (gain), juce::var (3)) << "queued again once cleared";
    ASSERT_TRUE (fifo.queueToA().processPendingMessages());
    EXPECT_EQ (main.getProperty (gain), juce::var (5));
}

TEST (DataTreeFIFO, PostingAndDrainingPropertyChangesAllocatesNothing)
{
    Mirror mirror;
    // The strings are created here; storing them later only shares their text by reference count.
    const juce::var texts[] = { juce::String ("first"), juce::String ("second") };
    auto mainNode = mirror.mainNode (0);
    auto copyNode = mirror.copyNode (1);

    // Each round stores values that differ from the round before, since the texts alternate and
    // the numbers grow. A repeated value could pass without a message and leave the path untested.
    const auto exchange = [&] (int round)
    {
        mainNode.setProperty (gain, round, nullptr);
        mainNode.setProperty (x, texts[round % 2], nullptr);
        mirror.fifo.queueToB().processPendingMessages();
        copyNode.setProperty (level, round * 0.5, nullptr);
        copyNode.setProperty (x, texts[(round + 1) % 2], nullptr);
        mirror.fifo.queueToA().processPendingMessages();
    };

    // The first round adds the properties, which allocates by nature.
    exchange (1);

    std::size_t allocations = 0;
    {
        // Counts rounds 2 to 99 only. The result is read inside the block, while the counter still
        // exists, and checked outside it, where the assertions may allocate.
        const tolvin::test::ScopedRealtimeCallCounter counter;
        for (int round = 2; round < 100; ++round)
            exchange (round);
        allocations = counter.getAllocationCount();
    }

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (mirror.copyNode (0).getProperty (gain), juce::var (99));
    // The last round is 99, and 99 * 0.5 = 49.5.
    EXPECT_EQ (mirror.mainNode (1).getProperty (level), juce::var (49.5));
}

TEST (DataTreeFIFO, ExceedsDepthCountsTheLongestChainOfDescendants)
{
    // The shallow leaf comes first and the longer branch second, so a check that followed only the
    // first child would find depth 1 instead of 2.
    DataTree chainOfTwo ("Root", {}, { DataTree ("Leaf"), DataTree ("Middle", {}, { DataTree ("Leaf") }) });

    struct Case
    {
        DataTree tree;
        int depth;
        bool exceeds;
    };

    // The depth counts levels below the tree, so a leaf has 0 and a tree without a node is treated
    // alike. The chain of two exceeds 1 but not 2, and -1 is exceeded even by an empty tree.
    const Case cases[] = {
        { {}, -1, true },
        { {}, 0, false },
        { DataTree ("Leaf"), -1, true },
        { DataTree ("Leaf"), 0, false },
        { chainOfTwo, 0, true },
        { chainOfTwo, 1, true },
        { chainOfTwo, 2, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (DataTreeFIFO::exceedsDepth (c.tree, c.depth), c.exceeds)
            << c.tree.getType().toString() << " at " << c.depth;
}
} // namespace
