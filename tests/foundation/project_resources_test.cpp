#include "foundation/identifiers.h"
#include "foundation/project_resources.h"
#include "foundation/worker_thread_pool.h"
#include "tests/foundation/memory_resource_container.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
using testing::ElementsAre;

/** Records its own building and destruction by the name of its tree's node. */
class RecordingAccessor final : public tolvin::SampleAccessor
{
public:
    RecordingAccessor (std::vector<std::string>& journal, const tolvin::DataTree& tree)
        : events (journal), name (tree.getProperty (tolvin::ids::objectName).toString().toStdString())
    {
        events.push_back ("built over " + name);
    }
    ~RecordingAccessor() override { events.push_back ("destroyed " + name); }

private:
    std::vector<std::string>& events;
    std::string name;
};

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
        tolvin::ProjectResources resources (
            files.finder, worker,
            [&] (const tolvin::DataTree& audio, tolvin::ResourceFinder& finder, tolvin::Worker&)
            {
                finderSeen = &finder;
                return std::make_unique<RecordingAccessor> (events, audio);
            });
        EXPECT_TRUE (events.empty());

        const auto tree = projectTree();
        resources.attachAudioTree (tree);
        resources.attachAudioTree (tree);
    }

    // The old accessor goes before the new one is built.
    EXPECT_THAT (events, ElementsAre ("built over audio", "destroyed audio", "built over audio", "destroyed audio"));
    EXPECT_EQ (finderSeen, &files.finder);
}
} // namespace
