#pragma once

#include "foundation/convolution_cache.h"
#include "foundation/neural_modeler_cache.h"
#include "foundation/project_resources.h"
#include "tests/foundation/memory_resource_container.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

// The foundation holds these objects by shared pointer to a type it only
// declares; the nodes' real ones are never linked into the foundation's tests.
namespace tolvin::dsp
{
/** Records what its builder was handed. */
class Convolution
{
public:
    ConvolutionRequest request;
    int numChannels = 0;
    int length = 0;
    double impulseSampleRate = 0.0;
    /** Sample 0 of every channel. */
    std::vector<float> firstSamples;
};

namespace experimental
{
    /** Records what its builder was handed. */
    class NeuralModeler
    {
    public:
        juce::String text;
        juce::dsp::ProcessSpec spec {};
    };
} // namespace experimental
} // namespace tolvin::dsp

namespace tolvin::test
{
/** Builders that make the recording objects above and count their builds; a
    model text "reject" builds no model. Must outlive what they are given to. */
struct RecordingBuilders
{
    std::atomic<int> convolutionBuilds { 0 };
    std::atomic<int> neuralModelerBuilds { 0 };

    ConvolutionBuilder convolution()
    {
        return [this] (const ConvolutionRequest& request, const juce::AudioBuffer<float>& impulse, double sampleRate)
        {
            ++convolutionBuilds;
            auto engine = std::make_shared<dsp::Convolution>();
            engine->request = request;
            engine->numChannels = impulse.getNumChannels();
            engine->length = impulse.getNumSamples();
            engine->impulseSampleRate = sampleRate;
            for (int c = 0; c < impulse.getNumChannels(); ++c)
                engine->firstSamples.push_back (impulse.getSample (c, 0));
            return engine;
        };
    }

    experimental::NeuralModelerBuilder neuralModeler()
    {
        return [this] (const juce::String& text,
                       const juce::dsp::ProcessSpec& spec) -> std::shared_ptr<dsp::experimental::NeuralModeler>
        {
            ++neuralModelerBuilds;
            if (text == "reject")
                return nullptr;
            auto model = std::make_shared<dsp::experimental::NeuralModeler>();
            model->text = text;
            model->spec = spec;
            return model;
        };
    }

    /** JUCE's basic formats, standing in for the program's list above the foundation. */
    static AudioFormatsSource basicFormats()
    {
        return []
        {
            auto formats = std::make_shared<juce::AudioFormatManager>();
            formats->registerBasicFormats();
            return formats;
        };
    }

    ProcessingObjectBuilders both() { return { neuralModeler(), convolution(), basicFormats() }; }
};

/** Files in memory, the "lua" lines and the recording builders, for a cache's load tests. */
struct CacheLoadTest : testing::Test
{
    LuaLogCapture log;
    MemoryResources files;
    RecordingBuilders builders;
};
} // namespace tolvin::test
