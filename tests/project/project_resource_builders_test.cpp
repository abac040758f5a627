#include "tests/foundation/memory_resource_container.h"
#include "tests/foundation/processing_object_fakes.h"
#include "tests/project/project_fixture.h"
#include "tests/support/message_thread.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvin;

/** Asks the project's resources for a convolution engine over "hall.wav" as it is made. */
class ConvolutionRequester final : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "ConvolutionRequester";

    explicit ConvolutionRequester (const NodeCreationArguments& arguments)
    {
        ConvolutionRequest request;
        request.objectId = 1;
        request.ir.path = "hall.wav";
        request.spec = { 48000.0, 128, 2 };
        arguments.resources.getConvolution (request);
    }
};

/** Every node of the project is a requester. */
std::unique_ptr<AudioProcessorNode> createRequester (const DataTree& tree, ProjectResources& resources,
                                                     const EngineEnvironmentView& view)
{
    static constexpr auto type = makeNodeType<ConvolutionRequester>();
    return type.create ({ tree, resources, view, &createRequester });
}

using ProjectResourceBuildersTest = test::ProjectFixture;

// The owner's builders go into the project's resources, where the project's nodes reach them.
TEST_F (ProjectResourceBuildersTest, ABuilderTheOwnerInstallsReachesANodeBuiltThroughTheProject)
{
    const auto wav = test::makeWav (2, 300);
    ASSERT_TRUE ((folder / "hall.wav").replaceWithData (wav.getData(), wav.getSize()));
    test::RecordingBuilders builders;
    resourceBuilders.processingObjects = builders.both();
    createNode = &createRequester;

    makeProject (R"(
        local audio = require ("tolvin.audio")
        app.audio = audio.AudioGraph { reverb = audio.Node { nodeType = "ConvolutionRequester" } }
    )");

    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return builders.convolutionBuilds.load() > 0; }));
    EXPECT_EQ (builders.convolutionBuilds.load(), 1);
}
} // namespace
