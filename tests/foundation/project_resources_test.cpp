/*
 * Tests how project resources manage the sample accessor and the two real-time caches, for
 * convolution engines and neural models. The accessor test attaches a tree twice and reads a
 * journal of constructions and destructions. The cache tests ask for an object repeatedly while
 * running the message loop, until the answer is ready or failed, and then compare the returned
 * pointers, build counts and log lines. The recording builders stand in for real engines, so a
 * test can see exactly what was passed to them.
 */
#include "foundation/identifiers.h"
#include "foundation/project_resources.h"
#include "foundation/worker_thread_pool.h"
#include "tests/foundation/memory_resource_container.h"
#include "tests/foundation/processing_object_fakes.h"
#include "tests/foundation/realtime_answer.h"
#include "tests/support/log_capture.h"
#include "tests/support/message_thread.h"
#include "tests/support/realtime_calls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
using testing::ElementsAre;

/** Records its own building and destruction by the name of its tree's node. */
class RecordingAccessor final : public tolvin::SampleAccessor
{
public:
    // The name is copied out of the tree here, so the destructor can report it without reading the
    // tree again.
    RecordingAccessor (std::vector<std::string>& journal, const tolvin::DataTree& tree)
        : events (journal), name (tree.getProperty (tolvin::ids::objectName).toString().toStdString())
    {
        events.push_back ("built over " + name);
    }
    ~RecordingAccessor() override { events.push_back ("destroyed " + name); }

private:
    // Held by reference: the journal must outlive the accessor, whose destructor still writes to
    // it.
    std::vector<std::string>& events;
    std::string name;
};

// The audio node is the second child, so a lookup that simply took the first one would be
// journalled as "built over view".
tolvin::DataTree projectTree()
{
    tolvin::DataTree root { juce::Identifier ("App") };
    for (const auto* name : { "view", "audio" })
        root.addChild (tolvin::DataTree { juce::Identifier ("Node"), { { tolvin::ids::objectName, name } } }, -1,
                       nullptr);
    return root;
}

TEST (ProjectResources, AttachingTheAudioTreeRebuildsTheSampleAccessorOverItsAudioChild)
{
    tolvin::test::MemoryResources files;
    tolvin::WorkerThreadPool worker { 1 };
    std::vector<std::string> events;
    tolvin::ResourceFinder* finderSeen = nullptr;

    {
        // The inner scope destroys the resources before the journal is checked, which is where its
        // last entry, "destroyed audio", comes from.
        tolvin::ProjectResources resources (
            files.finder, worker,
            [&] (const tolvin::DataTree& audio, tolvin::ResourceFinder& finder, tolvin::Worker&)
            {
                finderSeen = &finder;
                return std::make_unique<RecordingAccessor> (events, audio);
            });
        // Construction alone builds no accessor; that waits for a tree.
        EXPECT_TRUE (events.empty());

        const auto tree = projectTree();
        resources.attachAudioTree (tree);
        // The same tree again is not skipped as unchanged: the accessor is torn down and rebuilt.
        resources.attachAudioTree (tree);
    }

    // The old accessor goes before the new one is built.
    EXPECT_THAT (events, ElementsAre ("built over audio", "destroyed audio", "built over audio", "destroyed audio"));
    EXPECT_EQ (finderSeen, &files.finder);
}

using tolvin::test::failed;
using tolvin::test::ready;

/** Project resources whose real-time caches build the recording objects. */
struct ProjectRealtimeResourcesTest : testing::Test
{
    // Stores one usable impulse response, one with a channel too many and one model. The failure
    // cases ask for "gone" files, which are deliberately absent here.
    ProjectRealtimeResourcesTest()
    {
        files.container->add ("hall.wav", tolvin::test::makeWav (2, 300));
        files.container->add ("three.wav", tolvin::test::makeWav (3, 300));
        files.container->add ("plexi.json", juce::MemoryBlock ("{}", 2));
    }

    // Nodes build their requests without the finder: the resources put it in.
    static tolvin::ConvolutionRequest convolutionRequest (std::int64_t objectId, const juce::String& path = "hall.wav")
    {
        tolvin::ConvolutionRequest r;
        r.objectId = objectId;
        r.ir.path = path;
        r.spec = { 48000.0, 512, 2 };
        return r;
    }

    static tolvin::experimental::NeuralModelerRequest neuralRequest (std::int64_t objectId,
                                                                     const juce::String& path = "plexi.json")
    {
        return { objectId, { path, {} }, { 48000.0, 512, 2 } };
    }

    /** Asks again, running the message loop, until the answer is ready or failed. */
    template <typename Ask>
    static auto askUntilSettled (Ask&& ask)
    {
        // Asks once up front, which also gives the answer its type, then repeats the same request
        // on each check of the pump. If the pump gives up first, the last unsettled answer is
        // returned, so callers must check its index before taking the object out.
        auto answer = ask();
        tolvin::test::pumpMessagesUntil (
            [&]
            {
                answer = ask();
                return answer.index() == ready || answer.index() == failed;
            });
        return answer;
    }

    auto settledConvolution (const tolvin::ConvolutionRequest& r)
    {
        return askUntilSettled ([&] { return resources.getConvolution (r); });
    }

    auto settledNeuralModeler (const tolvin::experimental::NeuralModelerRequest& r)
    {
        return askUntilSettled ([&] { return resources.getNeuralModeler (r); });
    }

    tolvin::test::LuaLogCapture log;
    tolvin::test::MemoryResources files;
    tolvin::test::RecordingBuilders builders;
    tolvin::WorkerThreadPool worker { 1 };
    // Declared last and so destroyed first, while the worker, the builders and the files it refers
    // to still exist. The empty third argument is the accessor factory, which these tests do not
    // need as they attach no tree.
    tolvin::ProjectResources resources { files.finder, worker, {}, builders.both() };
};

TEST_F (ProjectRealtimeResourcesTest, ConvolutionNodesGetEnginesOfTheirOwnOnTheProjectsQueue)
{
    const auto first = settledConvolution (convolutionRequest (1));
    const auto second = settledConvolution (convolutionRequest (2));
    ASSERT_EQ (first.index(), ready);
    ASSERT_EQ (second.index(), ready);
    const auto& firstEngine = std::get<ready> (first);
    const auto& secondEngine = std::get<ready> (second);
    EXPECT_NE (firstEngine, secondEngine) << "same file and settings, other node";

    // Asked directly, without pumping: an object that was built before must be ready in the very
    // first answer.
    const auto again = resources.getConvolution (convolutionRequest (1));
    ASSERT_EQ (again.index(), ready);
    EXPECT_EQ (std::get<ready> (again), firstEngine);

    auto renormalised = convolutionRequest (1);
    // The object id and the file stay the same and only this setting differs, yet it needs an
    // engine of its own. That makes three builds: node 1, node 2, and node 1 with the changed
    // setting.
    renormalised.normalizationEnabled = 1;
    const auto third = settledConvolution (renormalised);
    ASSERT_EQ (third.index(), ready);
    EXPECT_NE (std::get<ready> (third), firstEngine);
    EXPECT_EQ (builders.convolutionBuilds, 3);

    // The request helper sets no message queue, so the one recorded by the builder was put in by
    // the resources. Both engines must receive the same queue.
    ASSERT_NE (firstEngine->request.messageQueue, nullptr);
    EXPECT_EQ (secondEngine->request.messageQueue, firstEngine->request.messageQueue);
}

TEST_F (ProjectRealtimeResourcesTest, NeuralModelNodesGetModelsOfTheirOwn)
{
    // A model keeps state between blocks, so two nodes must not share one.
    const auto first = settledNeuralModeler (neuralRequest (1));
    const auto second = settledNeuralModeler (neuralRequest (2));
    ASSERT_EQ (first.index(), ready);
    ASSERT_EQ (second.index(), ready);
    EXPECT_NE (std::get<ready> (first), std::get<ready> (second));

    const auto again = resources.getNeuralModeler (neuralRequest (1));
    ASSERT_EQ (again.index(), ready);
    EXPECT_EQ (std::get<ready> (again), std::get<ready> (first));
    // Two nodes make two builds; the repeated request for node 1 adds none.
    EXPECT_EQ (builders.neuralModelerBuilds, 2);
}

TEST_F (ProjectRealtimeResourcesTest, FailedRequestsLogTheirLinesInOrderAndStayFailed)
{
    struct Case
    {
        const char* name;
        // Returns only the index, because convolution and model answers are different types and
        // could not share one function signature.
        std::function<std::size_t()> ask;
        std::vector<std::string> lines;
    };
    // The file with three channels can be opened, so the loader complains first and the executor
    // adds its general line. The missing files fail on opening and produce just one line.
    const Case cases[] = {
        { "impulse response with three channels",
          [&] { return settledConvolution (convolutionRequest (1, "three.wav")).index(); },
          { "Error: impulse response 'three.wav' has 3 channels. Impulse responses must be mono or stereo",
            "Convolution IR 'three.wav' could not be accessed: the resource could not be loaded" } },
        { "missing impulse response",
          [&] { return settledConvolution (convolutionRequest (1, "gone.wav")).index(); },
          { "Convolution IR 'gone.wav' could not be accessed: No such file or directory" } },
        { "missing model",
          [&] { return settledNeuralModeler (neuralRequest (1, "gone.json")).index(); },
          { "Neural model 'gone.json' could not be accessed: No such file or directory" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        log.clear();
        EXPECT_EQ (c.ask(), failed);
        // The log lines may arrive later than the failed answer, so the test pumps until the
        // expected number is there.
        tolvin::test::pumpMessagesUntil ([&] { return log.texts().size() >= c.lines.size(); });
        EXPECT_EQ (c.ask(), failed);
        // Leaves time for surplus lines to turn up after the second request; without this pause, a
        // repeated message could slip past the comparison.
        tolvin::test::pumpMessagesFor (std::chrono::milliseconds (50));
        EXPECT_EQ (log.texts(), c.lines) << "each line once, the loader's before the executor's";
    }
    // The case asked twice, and each time polled through askUntilSettled, yet the file was opened
    // a single time.
    EXPECT_EQ (files.container->getNumOpened ("three.wav"), 1) << "a failed request is not tried again";
    // The file with three channels is refused before its builder is called, and the missing one
    // never gets that far.
    EXPECT_EQ (builders.convolutionBuilds, 0);
}

TEST_F (ProjectRealtimeResourcesTest, AskingForAReadyObjectAllocatesNothing)
{
    const auto convolution = convolutionRequest (1);
    const auto neural = neuralRequest (1);
    // Both objects are settled before the counter starts, since loading and building them does
    // allocate.
    auto heldEngine = settledConvolution (convolution);
    auto heldModel = settledNeuralModeler (neural);
    ASSERT_EQ (heldEngine.index(), ready);
    ASSERT_EQ (heldModel.index(), ready);

    std::size_t allocations = 0;
    {
        const tolvin::test::ScopedRealtimeCallCounter counter;
        // Assigning over the held answers places the copying of the new answer and the release of
        // the old one inside the counted scope too.
        heldEngine = resources.getConvolution (convolution);
        heldModel = resources.getNeuralModeler (neural);
        // Copied out so that the checks below, which may allocate themselves, run after the
        // counter has ended.
        allocations = counter.getAllocationCount();
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (heldEngine.index(), ready);
    EXPECT_EQ (heldModel.index(), ready);
}
} // namespace
