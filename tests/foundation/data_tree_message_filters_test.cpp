/*
 * Joins a main tree and its copy with a DataTreeFIFO and checks what the message filters let
 * through, hold back or set off. An edit of the main tree passes the outgoing filters and takes
 * effect on the copy when drainToCopy runs; an edit of the copy passes the allocation filter and
 * lands with drainToMain. Rebuilds and preparations are counted by callbacks, so those tests run
 * the message loop before reading the counters. Lifetime tests move a clock by hand and then call
 * collect, so that the moment of release can be pinned to a single tick.
 */
#include "foundation/allocation_filter.h"
#include "foundation/child_change_filter.h"
#include "foundation/number_parameter_change_filter.h"
#include "foundation/ref_counted_property_filter.h"
#include "foundation/sample_set_filter.h"

#include "tests/support/log_capture.h"
#include "tests/support/message_thread.h"
#include "tests/support/tracked_object.h"

#include <gtest/gtest.h>

namespace
{
using tolvin::DataTree;
using tolvin::DataTreeFIFO;
using tolvin::DataTreeMessage;

const juce::Identifier text { "text" }, gain { "gain" };

// The tests address nodes by position: child 0 is the sampler with one sample set holding one
// sample, child 1 is the Polyphony node whose only child is numVoices with the value 4. A change
// of order or count here shifts those lookups and the expected child counts.
DataTree makeGraph()
{
    return DataTree (
        "AudioGraph", {},
        { DataTree ("Node", { { "nodeType", "Sampler" } }, { DataTree ("SampleSet", {}, { DataTree ("Sample") }) }),
          DataTree ("Node", { { "nodeType", "Polyphony" } },
                    { DataTree ("NumberParameter", { { "__objectName", "numVoices" }, { "value", 4 } }) }) });
}

/** The audio engine's arrangement: the main tree's outgoing filters, the
    allocation warnings on what the copy sends back, a clock of its own. */
struct EngineMirror
{
    // Stands still unless a test advances it, so held objects age by exact amounts. It is declared
    // before the filters because their clocks read it.
    std::int64_t now = 100000;
    int rebuilds = 0, reprepares = 0;
    // The fifo is given the addresses of these filters, so they are declared before it and are
    // destroyed after it.
    tolvin::AllocationFilter allocation;
    tolvin::RefCountedPropertyFilter refCounted { [this] { return now; } };
    tolvin::SampleSetFilter sampleSets { [this] { return now; } };
    // The rebuild installs the main tree again, as the engine does.
    tolvin::ChildChangeFilter childChanges { [this]
                                             {
                                                 // Counts first, then replaces the copy with the tree
                                                 // setTree returns. A handle to a node of the former
                                                 // copy, taken before the rebuild, does not follow
                                                 // along; tests go through copy again afterwards.
                                                 ++rebuilds;
                                                 copy = fifo.setTree (main, {});
                                             },
                                             tolvin::isSampleSetChildChange };
    tolvin::NumberParameterChangeFilter polyphony { "Polyphony", "numVoices", [this] { ++reprepares; } };
    // The first list sees changes on their way from main to copy, the second those on their way
    // back.
    DataTreeFIFO fifo { { &sampleSets, &refCounted, &childChanges, &polyphony }, { &allocation }, {}, {} };
    // The order matters: copy's initializer hands main to the fifo, so both must exist by then.
    DataTree main = makeGraph();
    DataTree copy = fifo.setTree (main, {});

    DataTree sampler() const { return main.getChild (0); }
    DataTree copySampler() const { return copy.getChild (0); }
    DataTree numVoices() const { return main.getChild (1).getChild (0); }

    // Messages wait in the queue until this call, which applies them on the calling thread. A
    // check of the copy made before it still sees the old state.
    void drainToCopy() { fifo.queueToB().processPendingMessages(); }
    void drainToMain() { fifo.queueToA().processPendingMessages(); }
};

// Three edits lie at or below the sample set and one on the sampler above it. Only the last may
// show in the copy, whose sample set keeps its single sample.
TEST (SampleSetFilter, ChangesInsideASampleSetNeverReachTheCopy)
{
    EngineMirror mirror;
    auto sampleSet = mirror.sampler().getChild (0);
    sampleSet.setProperty (gain, 1, nullptr);
    sampleSet.getChild (0).setProperty (gain, 2, nullptr);
    sampleSet.addChild (DataTree ("Sample"), -1, nullptr);
    // Without this edit the test would also pass if the queue delivered nothing at all.
    mirror.sampler().setProperty (gain, 3, nullptr);
    mirror.drainToCopy();

    const auto copySampleSet = mirror.copySampler().getChild (0);
    EXPECT_FALSE (copySampleSet.hasProperty (gain));
    EXPECT_FALSE (copySampleSet.getChild (0).hasProperty (gain));
    EXPECT_EQ (copySampleSet.getNumChildren(), 1);
    EXPECT_EQ (mirror.copySampler().getProperty (gain), juce::var (3)) << "the sampler itself is mirrored";
    EXPECT_TRUE (tolvin::test::pumpMessagesUntil ([] { return true; }));
    EXPECT_EQ (mirror.rebuilds, 0) << "a sample added inside a sample set is no structural change of the graph";
}

// The set's owner property holds an object that reports its destruction, so the test can tell when
// the last reference to the set is gone.
TEST (SampleSetFilter, AnAddedSampleSetIsMirroredAndHeldUntilWellAfterItsRemoval)
{
    EngineMirror mirror;
    bool destroyed = false;
    DataTree added ("SampleSet", { { "owner", new tolvin::test::TrackedObject (destroyed) } });
    mirror.sampler().addChild (added, -1, nullptr);
    mirror.drainToCopy();

    ASSERT_EQ (mirror.copySampler().getNumChildren(), 2);
    EXPECT_TRUE (mirror.copySampler().getChild (1).isEquivalentTo (added));
    tolvin::test::pumpMessagesFor (std::chrono::milliseconds (20));
    EXPECT_EQ (mirror.rebuilds, 0);

    mirror.sampler().removeChild (1, nullptr);
    // The test's own handle would keep the set alive and hide what the collector does.
    added = DataTree();
    mirror.drainToCopy();
    EXPECT_EQ (mirror.copySampler().getNumChildren(), 1);

    // What still holds the set: the collector and the ring's slot; the slot is overwritten as the ring goes round.
    for (int i = 0; i < DataTreeFIFO::DataTreeMessageQueue::slotCount; ++i)
        mirror.sampler().setProperty (gain, i, nullptr), mirror.drainToCopy();

    // The clock stood at 100000 during the removal. At 102000 the age is exactly 2000 and the set
    // is still held; one tick more, at 102001, and collect releases it.
    mirror.now += 2000;
    mirror.sampleSets.getCollector().collect();
    EXPECT_FALSE (destroyed) << "freed too early";
    mirror.now += 1;
    mirror.sampleSets.getCollector().collect();
    EXPECT_TRUE (destroyed);
}

// The sampler has two sample sets, one from makeGraph and one added here. The set under the
// Polyphony node must not count, and passing the graph itself must not add to the total.
TEST (SampleSetFilter, RegistersTheSampleSetsOfAFreshCopy)
{
    tolvin::SampleSetFilter filter;
    auto graph = makeGraph();
    graph.getChild (0).addChild (DataTree ("SampleSet"), -1, nullptr);
    graph.getChild (1).addChild (DataTree ("SampleSet"), -1, nullptr);

    for (int i = 0; i < graph.getNumChildren(); ++i)
        filter.registerTree (graph.getChild (i), graph);
    filter.registerTree (graph, graph);

    EXPECT_EQ (filter.getCollector().size(), 2u) << "only the sampler's sets";
}

// True means that the change needs no rebuild: EngineMirror hands this predicate to its
// ChildChangeFilter. A property change of a sampler counts as handled although no child is
// involved.
TEST (SampleSetFilter, TheRebuildPredicateHandlesOnlySampleSetChangesOfSamplers)
{
    const auto graph = makeGraph();
    const auto samplerPath = tolvin::computePath (graph.getChild (0), graph);
    const auto otherPath = tolvin::computePath (graph.getChild (1), graph);

    struct Case
    {
        const char* name;
        tolvin::DataTreePath path;
        DataTreeMessage::Change change;
        bool handled;
    };

    // The changes are never applied to the graph. A removal is judged by the type in its message:
    // the sampler's child 0 is a SampleSet, yet a message naming "Node" at index 0 is not handled.
    // The empty path stands for the graph itself.
    const Case cases[] = {
        { "set added to sampler", samplerPath, DataTreeMessage::AddChild { DataTree ("SampleSet"), 1 }, true },
        { "set removed from sampler", samplerPath, DataTreeMessage::RemoveChild { 0, "SampleSet" }, true },
        { "node added to sampler", samplerPath, DataTreeMessage::AddChild { DataTree ("Node"), 1 }, false },
        { "node removed from sampler", samplerPath, DataTreeMessage::RemoveChild { 0, "Node" }, false },
        { "property of sampler", samplerPath, DataTreeMessage::SetProperty { gain, 1 }, true },
        { "set added elsewhere", otherPath, DataTreeMessage::AddChild { DataTree ("SampleSet"), 1 }, false },
        { "node added to graph", {}, DataTreeMessage::AddChild { DataTree ("Node"), 2 }, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tolvin::isSampleSetChildChange ({ c.path, c.change }, graph), c.handled) << c.name;
}

// Three structural changes before the loop runs must share one rebuild. The property change behind
// them is held back too, and reaches the copy because the rebuild takes the main tree as it then
// stands.
TEST (ChildChangeFilter, AStructuralChangeTriggersOneRebuildAndHoldsBackEverythingUntilItRan)
{
    EngineMirror mirror;
    // Taken before the edits because numVoices() looks under child 1. Once the sampler is removed,
    // the Polyphony node is child 0 and that lookup would end in an empty node.
    auto parameter = mirror.numVoices();
    mirror.main.addChild (DataTree ("Node"), -1, nullptr);
    mirror.main.addChild (DataTree ("Node"), -1, nullptr);
    mirror.main.removeChild (0, nullptr);
    parameter.setProperty (gain, 1, nullptr);
    mirror.drainToCopy();

    EXPECT_TRUE (mirror.copy.isEquivalentTo (makeGraph()))
        << "no change reached the copy while the rebuild was pending";

    EXPECT_TRUE (tolvin::test::pumpMessagesUntil ([&] { return mirror.rebuilds > 0; }));
    // Leaves time for a second, unwanted rebuild to show itself.
    tolvin::test::pumpMessagesFor (std::chrono::milliseconds (20));
    EXPECT_EQ (mirror.rebuilds, 1);
    EXPECT_TRUE (mirror.copy.isEquivalentTo (mirror.main));

    // Writes 2 over the 1 that came with the rebuild, so finding 2 in the copy proves that this
    // message travelled through the queue again.
    parameter.setProperty (gain, 2, nullptr);
    mirror.drainToCopy();
    EXPECT_TRUE (mirror.copy.isEquivalentTo (mirror.main)) << "messages pass again";
    EXPECT_EQ (mirror.copy.getChild (0).getChild (0).getProperty (gain), juce::var (2));
}

// A preparation is asked for when four things agree: the node type, the parameter's kind, its
// object name and the property "value". The false cases each break one of them, and the message
// reaches the copy in all of them.
TEST (NumberParameterChangeFilter, TheConfiguredParameterAsksOnceForAPreparationAndStillReachesTheCopy)
{
    struct Case
    {
        const char* name;
        std::function<void (DataTree& graph)> edit;
        bool prepares;
    };

    const Case cases[] = {
        { "value of numVoices", [] (DataTree& g) { g.getChild (1).getChild (0).setProperty ("value", 8, nullptr); },
          true },
        { "another property", [] (DataTree& g) { g.getChild (1).getChild (0).setProperty ("min", 8, nullptr); },
          false },
        { "another parameter",
          [] (DataTree& g)
          {
              // The rename comes first, so that the parameter is no longer called numVoices when
              // its value changes.
              auto parameter = g.getChild (1).getChild (0);
              parameter.setProperty ("__objectName", "numStages", nullptr);
              parameter.setProperty ("value", 8, nullptr);
          },
          false },
        { "another node type",
          [] (DataTree& g)
          {
              g.getChild (1).setProperty ("nodeType", "Oversampler", nullptr);
              g.getChild (1).getChild (0).setProperty ("value", 8, nullptr);
          },
          false },
        { "a parameter of another kind",
          [] (DataTree& g)
          {
              // Has the right object name under the right node, so only its type sets it apart. It
              // is added before the value is set, since the fifo hears a node only once it is part
              // of the graph.
              DataTree other ("ChoiceParameter", { { "__objectName", "numVoices" } });
              g.getChild (1).addChild (other, -1, nullptr);
              other.setProperty ("value", 8, nullptr);
          },
          false },
    };

    for (const auto& c : cases)
    {
        int prepared = 0;
        tolvin::NumberParameterChangeFilter filter ("Polyphony", "numVoices", [&] { ++prepared; });
        DataTreeFIFO fifo { { &filter }, {}, {}, {} };
        auto graph = makeGraph();
        const auto copy = fifo.setTree (graph, {});

        c.edit (graph);
        c.edit (graph);
        fifo.queueToB().processPendingMessages();
        EXPECT_TRUE (copy.isEquivalentTo (graph)) << c.name << ": every message passes";

        // The callback needs the message loop to run. Waiting in the false cases as well gives a
        // wrong request time to arrive.
        tolvin::test::pumpMessagesFor (std::chrono::milliseconds (20));
        EXPECT_EQ (prepared, c.prepares ? 1 : 0) << c.name;
    }
}

// Whatever takes the value's place, even a plain number that needs no holding itself, must leave
// the old object in the collector until its time is over.
TEST (RefCountedPropertyFilter, ACountedValueIsHeldUntilWellAfterTheCopyStopsUsingIt)
{
    struct Case
    {
        const char* name;
        std::function<void (DataTree& node)> replace;
    };

    const Case cases[] = {
        { "another object", [] (DataTree& n) { n.setProperty (text, new juce::DynamicObject(), nullptr); } },
        { "a string", [] (DataTree& n) { n.setProperty (text, "second", nullptr); } },
        { "a plain number", [] (DataTree& n) { n.setProperty (text, 2, nullptr); } },
        { "a removal", [] (DataTree& n) { n.removeProperty (text, nullptr); } },
    };

    for (const auto& c : cases)
    {
        EngineMirror mirror;
        bool destroyed = false;
        auto node = mirror.main.getChild (1);
        node.setProperty (text, new tolvin::test::TrackedObject (destroyed), nullptr);
        mirror.drainToCopy();
        ASSERT_TRUE (mirror.copy.getChild (1).getProperty (text).isObject()) << c.name;

        c.replace (node);
        mirror.drainToCopy();
        // The ring's two slots still hold the object until the ring goes round; the collector holds it beyond that.
        for (int i = 0; i < DataTreeFIFO::DataTreeMessageQueue::slotCount; ++i)
            node.setProperty (gain, i, nullptr), mirror.drainToCopy();

        // The same limit as for sample sets: still held at an age of 2000, released at 2001.
        mirror.now += 2000;
        mirror.refCounted.getCollector().collect();
        EXPECT_FALSE (destroyed) << c.name << ": freed too early";
        mirror.now += 1;
        mirror.refCounted.getCollector().collect();
        EXPECT_TRUE (destroyed) << c.name;
    }
}

// Collecting starts in two ways, by registering a node that already has properties and by
// filtering a SetProperty message. Both go by the kind of value.
TEST (RefCountedPropertyFilter, HoldsOnlyCountedValuesAndRegistersThoseOfAFreshCopy)
{
    tolvin::RefCountedPropertyFilter filter;
    DataTree node ("Node", { { "a", "text" },
                             { "b", 1 },
                             { "c", new juce::DynamicObject() },
                             { "d", juce::Array<juce::var> { 1, 2 } },
                             { "e", 2.5 },
                             { "f", true } });
    DataTree root ("AudioGraph", {}, { DataTree ("Node"), node });

    filter.registerTree (node, root);
    // Three of the six values have shared storage: the string, the object and the array. The int,
    // the double and the bool are stored in the var itself.
    EXPECT_EQ (filter.getCollector().size(), 3u);

    filter.filter ({ tolvin::computePath (node, root), DataTreeMessage::SetProperty { "g", 3 } }, root);
    EXPECT_EQ (filter.getCollector().size(), 3u) << "a plain value is not held";
}

// Edits the copy, not the main tree. Suppressing silences the warning only; the change must arrive
// in the main tree in both runs.
TEST (AllocationFilter, WarnsAboutWhatTheCopyAddsUnlessSuppressed)
{
    struct Case
    {
        const char* name;
        std::function<void (DataTree& copyNode)> edit;
        const char* warning;
    };

    // A null warning means that none is expected: "value" exists already, so writing 5 over 4 adds
    // nothing to the tree.
    const Case cases[] = {
        { "new property", [] (DataTree& n) { n.setProperty ("fresh", 1, nullptr); },
          "Non-realtime safe operation! Added a property with id 'fresh' to tree of type 'NumberParameter'" },
        { "existing property", [] (DataTree& n) { n.setProperty ("value", 5, nullptr); }, nullptr },
        { "new child", [] (DataTree& n) { n.addChild (DataTree ("Reading"), -1, nullptr); },
          "Non-realtime safe operation! Added a tree of type 'Reading' to parent of type 'NumberParameter'" },
    };

    for (const bool suppressed : { false, true })
    {
        for (const auto& c : cases)
        {
            EngineMirror mirror;
            mirror.allocation.setSuppressed (suppressed);
            auto copyNode = mirror.copy.getChild (1).getChild (0);
            // Starts after the mirror is built, so that only what the edit and its delivery log is
            // counted.
            const tolvin::test::LuaLogCapture log;

            c.edit (copyNode);
            mirror.drainToMain();

            EXPECT_TRUE (mirror.numVoices().isEquivalentTo (copyNode)) << c.name << ": the change always passes";
            const bool warns = c.warning != nullptr && ! suppressed;
            EXPECT_EQ (log.texts().size(), warns ? 1u : 0u) << c.name << (suppressed ? " (suppressed)" : "");
            if (warns)
            {
                EXPECT_TRUE (log.contains (c.warning)) << c.name;
            }
        }
    }
}

// Adds the same property that draws a warning in the other direction. The allocation filter is in
// the list for the way back only, so the log stays empty.
TEST (AllocationFilter, ChangesOfTheMainTreeAreNotInspectedOnTheirWayToTheCopy)
{
    EngineMirror mirror;
    const tolvin::test::LuaLogCapture log;
    mirror.numVoices().setProperty ("fresh", 1, nullptr);
    mirror.drainToCopy();

    EXPECT_EQ (mirror.copy.getChild (1).getChild (0).getProperty ("fresh"), juce::var (1));
    EXPECT_TRUE (log.texts().empty());
}
} // namespace
