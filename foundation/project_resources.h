#pragma once

#include "foundation/convolution_cache.h"
#include "foundation/font_cache.h"
#include "foundation/image_cache.h"
#include "foundation/neural_modeler_cache.h"
#include "foundation/resource_cache_realtime_safe_executor.h"
#include "foundation/sample_accessor.h"
#include "foundation/unique_function.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace tolvin
{
/** What the project installs to build the processing nodes' heavy objects,
    whose types live above the foundation, and the audio formats their files
    are read with. Without a builder every request of its kind fails; without
    formats every impulse response does. */
struct ProcessingObjectBuilders
{
    experimental::NeuralModelerBuilder neuralModeler;
    ConvolutionBuilder convolution;
    AudioFormatsSource audioFormats;
};

/** What the node libraries install into a project's resources (the node
    factory gathers them: AudioNodeFactory::makeResourceBuilders): the
    sampler's accessor of the project's samples and the builders of the
    processing nodes' heavy objects. The project takes them from its owner. */
struct ProjectResourceBuilders
{
    SampleAccessorFactory sampleAccessorFactory;
    ProcessingObjectBuilders processingObjects;
};

/** The project's resource caches behind one object: GUI components and
    processing nodes reach images, fonts, samples, neural models and
    convolution engines only through it, and it must outlive every node made
    with it. Built, used and destroyed on the message thread, except where a
    member says otherwise. */
class ProjectResources
{
public:
    using ImageCallback = UniqueFunction<void (std::optional<ResampledImageData>)>;

    /** The finder and worker are the project's and must outlive the
        resources. Without a factory no sample accessor is built. */
    ProjectResources (ResourceFinder& finder, Worker& worker, SampleAccessorFactory sampleAccessorFactory = {},
                      ProcessingObjectBuilders builders = {});
    /** The same with what the node libraries install. */
    ProjectResources (ResourceFinder& finder, Worker& worker, ProjectResourceBuilders builders);
    ~ProjectResources();

    /** The project's finder: where scripts run inside the graph find their modules. */
    const ResourceFinder& getFinder() const noexcept;

    /** Delivers the image at the request's size on the message thread while
        the request's owner lives; nothing happens for an empty path or
        callback. A failure delivers nothing and is logged when the owner
        still wants the image. */
    void getImageAsync (const ResampledImageRequest& request, ImageCallback callback);

    /** Image requests whose load is under way. Any thread. */
    std::size_t getNumPendingImageRequests() const;

    /** A font of the typeface in the font file at the path (JUCE's default
        typeface when it cannot be loaded) with the request's settings; the
        request's own typeface is replaced. Any thread. */
    juce::Font getFont (const juce::String& typefacePath, FontRequest request);

    /** Rebuilds the sample accessor over the tree's child named "audio". */
    void attachAudioTree (const DataTree& projectTree);

    /** One attempt, never waiting, at the engine for a convolution node's
        request: ready, loading, failed or busy. The project's finder is put
        in; its message queue, made by the first build, goes to the builder.
        Any thread, the audio thread included; allocates nothing. */
    RealtimeCacheResult<ConvolutionCache> getConvolution (ConvolutionRequest request) noexcept;

    /** One attempt, never waiting, at the model for a neural-model node's
        request, as getConvolution. */
    RealtimeCacheResult<experimental::NeuralModelerCache>
    getNeuralModeler (experimental::NeuralModelerRequest request) noexcept;

private:
    class Pimpl;
    std::unique_ptr<Pimpl> pimpl;

    JUCE_DECLARE_NON_COPYABLE (ProjectResources)
};
} // namespace tolvin
