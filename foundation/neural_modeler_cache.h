#pragma once

#include "foundation/resource_reference.h"

#include <juce_dsp/juce_dsp.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace tolvin
{
namespace dsp::experimental
{
    /** The neural amp-model node's model; defined with the node, above the foundation. */
    class NeuralModeler;
} // namespace dsp::experimental

namespace experimental
{
    /** A neural-model node's request for a model prepared for its processing. */
    struct NeuralModelerRequest
    {
        /** The requesting node's "__objectId": a model keeps state, so every
            node gets one of its own. */
        std::int64_t objectId = 0;
        /** The model file. */
        ResourceReference model;
        juce::dsp::ProcessSpec spec {};
    };

    /** Builds a model from the model file's text and prepares it for the spec;
        null when the text gives no model. Installed by the project; worker thread. */
    using NeuralModelerBuilder = std::function<std::shared_ptr<dsp::experimental::NeuralModeler> (
        const juce::String& modelText, const juce::dsp::ProcessSpec& spec)>;

    /** Reads model files and has the installed builder make prepared models of
        them, for ResourceCacheRealtimeSafeExecutor. */
    class NeuralModelerCache
    {
    public:
        using Request = NeuralModelerRequest;
        using Value = dsp::experimental::NeuralModeler;

        static constexpr const char* accessErrorFormat = "Neural model '{}' could not be accessed: {}";

        /** Without a builder every load produces nothing. */
        explicit NeuralModelerCache (NeuralModelerBuilder modelBuilder = {});

        /** The path's hash, folded with the object id and the spec. */
        static std::uint64_t getKey (const Request& request) noexcept;
        static const ResourceReference& getResource (const Request& request) noexcept { return request.model; }

        /** The built model, or null when the file has no stream or the builder
            gives nothing. Worker thread. */
        std::shared_ptr<Value> load (const Request& request) const;

    private:
        NeuralModelerBuilder builder;
    };
} // namespace experimental
} // namespace tolvin
