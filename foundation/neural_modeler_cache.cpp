/*
 * Derives a request's key and builds its model, by reading the whole file as text and handing it
 * to the builder with the spec.
 */
#include "foundation/neural_modeler_cache.h"

#include "foundation/request_key.h"

namespace tolvin::experimental
{
NeuralModelerCache::NeuralModelerCache (NeuralModelerBuilder modelBuilder) : builder (std::move (modelBuilder)) {}

std::uint64_t NeuralModelerCache::getKey (const Request& request) noexcept
{
    return RequestKey::fromText (request.model.path)
        .with (request.objectId)
        .with (request.spec.sampleRate)
        .with (request.spec.maximumBlockSize)
        .with (request.spec.numChannels)
        .get();
}

std::shared_ptr<NeuralModelerCache::Value> NeuralModelerCache::load (const Request& request) const
{
    juce::String text;
    {
        // The inner scope lets go of the opened resource before the builder runs; only the text is
        // kept.
        auto opened = openProjectResource (request.model);
        if (opened.stream == nullptr)
            return nullptr;
        text = opened.stream->readEntireStreamAsString();
    }

    // Calling an empty std::function would throw.
    if (! builder)
        return nullptr;
    return builder (text, request.spec);
}
} // namespace tolvin::experimental
