/*
 * Checks which parts of a neural modeler request change its cache key, and what the cache's load
 * hands to the builder. The key test edits a request with one change at a time. The load tests put
 * files in an in-memory container, attach its finder to the request and call the cache directly,
 * so the returned model and the build count can be read right after the call.
 */
#include "foundation/neural_modeler_cache.h"
#include "tests/foundation/memory_resource_container.h"
#include "tests/foundation/processing_object_fakes.h"
#include "tests/foundation/request_key_cases.h"

#include <gtest/gtest.h>

namespace
{
using tolvin::experimental::NeuralModelerCache;
using tolvin::experimental::NeuralModelerRequest;

NeuralModelerRequest baseRequest (const juce::String& path = "Amps/plexi.json")
{
    return { 1, { path, {} }, { 48000.0, 512, 2 } };
}

TEST (NeuralModelerCacheTest, KeyFollowsTheObjectIdThePathAndTheSpec)
{
    using Change = NeuralModelerRequest&;
    tolvin::test::expectKeysFollow<NeuralModelerCache> (
        baseRequest(),
        {
            { "object id", [] (Change r) { r.objectId = 2; }, false },
            { "path", [] (Change r) { r.model.path = "Amps/plexi2.json"; }, false },
            { "sample rate", [] (Change r) { r.spec.sampleRate = 44100.0; }, false },
            { "block size", [] (Change r) { r.spec.maximumBlockSize = 256; }, false },
            { "channels", [] (Change r) { r.spec.numChannels = 1; }, false },
            { "block size and channels swapped",
              [] (Change r) {
                  // Exchanges 512 and 2. A key that merely added the two numbers would see 514
                  // both times and fail here.
                  r.spec = { 48000.0, 2, 512 };
              },
              false },
            { "nothing", [] (Change) {}, true },
        });
}

struct NeuralModelerLoadTest : tolvin::test::CacheLoadTest
{
    NeuralModelerRequest request (const juce::String& path)
    {
        auto r = baseRequest (path);
        r.model.attach (files.finder);
        return r;
    }

    // The builder keeps a pointer to the fixture's recording builders. They sit in the base class,
    // so they are constructed before the cache and destroyed after it.
    NeuralModelerCache cache { builders.neuralModeler() };
};

TEST_F (NeuralModelerLoadTest, TheWholeTextAndTheSpecReachTheBuilder)
{
    // The two accented letters take two bytes each in UTF-8 and the text spans several lines, so a
    // wrong decoding or a load that stops at a line end shows up.
    const juce::String text = juce::String::fromUTF8 ("{\n  \"name\": \"Plexi \xc3\xa9t\xc3\xa9\",\n"
                                                      "  \"weights\": [0.25, -1.5]\n}\n");
    files.container->add ("plexi.json", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));

    const auto r = request ("plexi.json");
    const auto model = cache.load (r);
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (model->text, text);
    EXPECT_EQ (model->spec.sampleRate, r.spec.sampleRate);
    EXPECT_EQ (model->spec.maximumBlockSize, r.spec.maximumBlockSize);
    EXPECT_EQ (model->spec.numChannels, r.spec.numChannels);
}

TEST_F (NeuralModelerLoadTest, NothingIsBuiltWithoutAStreamABuilderOrAModel)
{
    files.container->add ("plexi.json", juce::MemoryBlock ("{}", 2));
    files.container->add ("rejected.json", juce::MemoryBlock ("reject", 6));

    EXPECT_EQ (cache.load (request ("missing.json")), nullptr);
    EXPECT_EQ (builders.neuralModelerBuilds, 0) << "no stream, no build";

    EXPECT_EQ (cache.load (request ("rejected.json")), nullptr);
    // The count rises from 0 to 1: this file was opened and its text reached the builder, which
    // returned null.
    EXPECT_EQ (builders.neuralModelerBuilds, 1);

    // The file asked for here exists, so the null comes from the missing builder alone.
    const NeuralModelerCache withoutBuilder;
    EXPECT_EQ (withoutBuilder.load (request ("plexi.json")), nullptr);
    EXPECT_TRUE (log.texts().empty()) << "the executor writes the one line of a failure";
}
} // namespace
