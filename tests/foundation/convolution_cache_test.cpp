/*
 * Checks which request fields decide the cache key and what a load returns, logs and builds. The
 * key test applies single changes to one base request and compares keys. The load tests put a file
 * made in memory into a container, attach the finder to a request for it and call load, which has
 * to read the file and hand the samples to a recording builder. The engine that comes back carries
 * what the builder received, while the captured log and the build counter show how far a refused
 * load got.
 */
#include "foundation/convolution_cache.h"
#include "tests/foundation/memory_resource_container.h"
#include "tests/foundation/processing_object_fakes.h"
#include "tests/foundation/request_key_cases.h"
#include "tests/support/log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <utility>

namespace
{
using tolvin::ConvolutionCache;
using tolvin::ConvolutionRequest;

// The values differ from those the key table sets, so each row there is a real change to the
// request.
ConvolutionRequest baseRequest (const juce::String& path = "Rooms/hall.wav")
{
    ConvolutionRequest r;
    r.objectId = 1;
    r.ir.path = path;
    r.spec = { 48000.0, 512, 2 };
    // Must stay unequal to irResamplingMode: the key test swaps the two, and equal values would
    // make that swap change nothing.
    r.mode = 3;
    r.irResamplingMode = 1;
    r.normalizationEnabled = 1;
    return r;
}

TEST (ConvolutionCacheTest, KeyFollowsEveryFieldButTheQueueAndTheFinder)
{
    using Change = ConvolutionRequest&;
    // Declared ahead of the table because the finder row captures it by reference.
    tolvin::test::MemoryResources files;
    // The last value of a row tells whether the changed request must still give the base request's
    // key.
    tolvin::test::expectKeysFollow<ConvolutionCache> (
        baseRequest(),
        {
            { "object id", [] (Change r) { r.objectId = 2; }, false },
            { "path", [] (Change r) { r.ir.path = "Rooms/hall2.wav"; }, false },
            { "sample rate", [] (Change r) { r.spec.sampleRate = 44100.0; }, false },
            { "block size", [] (Change r) { r.spec.maximumBlockSize = 256; }, false },
            { "channels", [] (Change r) { r.spec.numChannels = 1; }, false },
            { "mode", [] (Change r) { r.mode = 4; }, false },
            { "resampling", [] (Change r) { r.irResamplingMode = 2; }, false },
            { "normalisation only", [] (Change r) { r.normalizationEnabled = 0; }, false },
            // Fields are folded in order, so values that trade places give another key.
            { "mode and resampling swapped", [] (Change r) { std::swap (r.mode, r.irResamplingMode); }, false },
            { "queue", [] (Change r) { r.messageQueue = std::make_shared<juce::dsp::ConvolutionMessageQueue>(); },
              true },
            { "finder", [&] (Change r) { r.ir.attach (files.finder); }, true },
        });
}

struct ConvolutionLoadTest : tolvin::test::CacheLoadTest
{
    ConvolutionRequest request (const juce::String& path)
    {
        // The finder does not take part in the key, so attaching it leaves the request's key as
        // baseRequest made it.
        auto r = baseRequest (path);
        r.ir.attach (files.finder);
        return r;
    }

    // The base class is built first, so its builders already exist when this initialiser uses
    // them.
    ConvolutionCache cache { builders.convolution(), tolvin::test::RecordingBuilders::basicFormats() };
};

TEST_F (ConvolutionLoadTest, MonoAndStereoFilesReachTheBuilderWithTheRequest)
{
    struct Case
    {
        int channels;
        std::vector<float> firstSamples;
    };
    // One expected first sample per channel, with different levels, so doubled or swapped stereo
    // channels would fail.
    const Case cases[] = { { 1, { 0.1f } }, { 2, { 0.1f, 0.2f } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.channels);
        // Both rounds use the same name and an equal request. The second still expects 2 channels,
        // so load has to read the replaced file instead of returning the mono engine, whose handle
        // went out of scope with the first round.
        files.container->add ("ir.wav", tolvin::test::makeWav (c.channels, 300, 96000.0));
        const auto r = request ("ir.wav");

        const auto engine = cache.load (r);
        ASSERT_NE (engine, nullptr);
        EXPECT_EQ (engine->numChannels, c.channels);
        EXPECT_EQ (engine->length, 300);
        EXPECT_EQ (engine->impulseSampleRate, 96000.0) << "the file's rate, not the processing rate";
        EXPECT_THAT (engine->firstSamples, testing::Pointwise (testing::FloatNear (1.0e-5f), c.firstSamples));
        EXPECT_EQ (engine->request.mode, r.mode);
        EXPECT_EQ (engine->request.irResamplingMode, r.irResamplingMode);
        EXPECT_EQ (engine->request.normalizationEnabled, r.normalizationEnabled);
        EXPECT_EQ (engine->request.spec.sampleRate, r.spec.sampleRate);
    }
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (ConvolutionLoadTest, RejectedFilesLogTheirLineAndBuildNothing)
{
    struct Case
    {
        const char* path;
        juce::MemoryBlock file;
        const char* line;
    };
    // Each row is refused for a different reason: too many channels, no frames, and bytes no
    // format recognises. The last block takes exactly the 16 characters of its text, without the
    // terminator.
    const Case cases[] = {
        { "three.wav", tolvin::test::makeWav (3, 300),
          "Error: impulse response 'three.wav' has 3 channels. Impulse responses must be mono or stereo" },
        { "empty.wav", tolvin::test::makeWav (2, 0),
          "Error: impulse response 'empty.wav' does not contain valid audio data" },
        { "noise.wav", juce::MemoryBlock ("not audio at all", 16),
          "Error: impulse response 'noise.wav' could not be loaded: no audio format reads the file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        // Without this, lines from earlier rounds would break the demand for exactly one line
        // below.
        log.clear();
        files.container->add (c.path, c.file);
        EXPECT_EQ (cache.load (request (c.path)), nullptr);
        EXPECT_THAT (log.texts(), testing::ElementsAre (c.line));
        EXPECT_EQ (log.lines().at (0).level, spdlog::level::err);
    }
    // The counter runs across all three rounds, so zero means no refused file reached the builder.
    EXPECT_EQ (builders.convolutionBuilds, 0);
}

TEST_F (ConvolutionLoadTest, WithoutABuilderAValidFileBuildsNothing)
{
    files.container->add ("ir.wav", tolvin::test::makeWav (2, 300));
    // A missing builder gives null without an error line, unlike a bad file, which is logged.
    const ConvolutionCache withoutBuilder { {}, tolvin::test::RecordingBuilders::basicFormats() };
    EXPECT_EQ (withoutBuilder.load (request ("ir.wav")), nullptr);
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (ConvolutionLoadTest, WithoutInstalledFormatsAValidFileIsOneNoFormatReads)
{
    files.container->add ("ir.wav", tolvin::test::makeWav (2, 300));
    // The formats argument is left out here. A valid file then ends with the same message as
    // noise, and the builder, though present, is not called.
    const ConvolutionCache withoutFormats { builders.convolution() };
    EXPECT_EQ (withoutFormats.load (request ("ir.wav")), nullptr);
    EXPECT_THAT (
        log.texts(),
        testing::ElementsAre ("Error: impulse response 'ir.wav' could not be loaded: no audio format reads the file"));
    EXPECT_EQ (builders.convolutionBuilds, 0);
}
} // namespace
