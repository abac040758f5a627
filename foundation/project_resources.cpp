#include "foundation/project_resources.h"

#include "foundation/identifiers.h"
#include "foundation/resource_cache_async_executor.h"
#include "foundation/resource_cache_executor.h"
#include "foundation/typeface_cache.h"

#include <mutex>

namespace tolvin
{
namespace
{
    // Image loads run before everything without a priority.
    constexpr std::uint64_t imagePriority = 1;

    /** The one queue that every convolution engine of the project is built
        on, made by the first build: its thread wakes every 10 ms for as long
        as it lives, which a project without convolution need not pay for.
        Worker threads. */
    class SharedConvolutionQueue
    {
    public:
        std::shared_ptr<juce::dsp::ConvolutionMessageQueue> get()
        {
            const std::scoped_lock lock (mutex);
            if (queue == nullptr)
                queue = std::make_shared<juce::dsp::ConvolutionMessageQueue>();
            return queue;
        }

    private:
        std::mutex mutex;
        std::shared_ptr<juce::dsp::ConvolutionMessageQueue> queue;
    };

    /** The builder with the shared queue put into each request it builds for. */
    ConvolutionBuilder onSharedQueue (ConvolutionBuilder build, SharedConvolutionQueue& queue)
    {
        if (! build)
            return {};

        return [build = std::move (build), &queue] (const ConvolutionRequest& request,
                                                    const juce::AudioBuffer<float>& impulse, double impulseSampleRate)
        {
            auto onQueue = request;
            onQueue.messageQueue = queue.get();
            return build (onQueue, impulse, impulseSampleRate);
        };
    }
} // namespace

/** Members in the order they are built; they are destroyed in reverse. */
class ProjectResources::Pimpl
{
public:
    Pimpl (ResourceFinder& projectFinder, Worker& projectWorker, SampleAccessorFactory factory,
           ProcessingObjectBuilders builders)
        : finder (projectFinder), worker (projectWorker), imageExecutor (projectWorker, "image"),
          sampleAccessorFactory (std::move (factory)),
          convolutionExecutor (projectWorker, onSharedQueue (std::move (builders.convolution), convolutionQueue),
                               std::move (builders.audioFormats)),
          neuralModelerExecutor (projectWorker, std::move (builders.neuralModeler))
    {
        // Makes the finder's weak-reference master now, on the message thread,
        // so that attaching a reference later (on any thread) only counts.
        ResourceReference {}.attach (finder);
    }

    ResourceFinder& finder;
    Worker& worker;
    ResourceCacheAsyncExecutor<ImageCache> imageExecutor;
    ResourceCacheExecutor<FontCache> fontExecutor;
    ResourceCacheExecutor<TypefaceCache> typefaceExecutor;
    SampleAccessorFactory sampleAccessorFactory;
    std::unique_ptr<SampleAccessor> sampleAccessor;
    // Every engine is built on this one queue, so it must outlive the convolution executor.
    SharedConvolutionQueue convolutionQueue;
    ResourceCacheRealtimeSafeExecutor<ConvolutionCache> convolutionExecutor;
    ResourceCacheRealtimeSafeExecutor<experimental::NeuralModelerCache> neuralModelerExecutor;
};

ProjectResources::ProjectResources (ResourceFinder& finder, Worker& worker, SampleAccessorFactory sampleAccessorFactory,
                                    ProcessingObjectBuilders builders)
    : pimpl (std::make_unique<Pimpl> (finder, worker, std::move (sampleAccessorFactory), std::move (builders)))
{
}

ProjectResources::ProjectResources (ResourceFinder& finder, Worker& worker, ProjectResourceBuilders builders)
    : ProjectResources (finder, worker, std::move (builders.sampleAccessorFactory),
                        std::move (builders.processingObjects))
{
}

ProjectResources::~ProjectResources() = default;

const ResourceFinder& ProjectResources::getFinder() const noexcept
{
    return pimpl->finder;
}

void ProjectResources::getImageAsync (const ResampledImageRequest& request, ImageCallback callback)
{
    if (request.resource.path.isEmpty() || ! callback)
        return;

    // A hit, the common case, copies neither the request nor its owner's
    // reference: each copy counts a reference or two.
    if (auto hit = pimpl->imageExecutor.findCached (request))
    {
        if (request.owner != nullptr)
            callback (std::move (hit));
        return;
    }

    auto attached = request;
    attached.resource.attach (pimpl->finder);
    pimpl->imageExecutor.getAsync (
        attached, std::move (callback), [owner = request.owner] { return owner != nullptr; }, imagePriority);
}

std::size_t ProjectResources::getNumPendingImageRequests() const
{
    return pimpl->imageExecutor.getNumPending();
}

juce::Font ProjectResources::getFont (const juce::String& typefacePath, FontRequest request)
{
    ResourceReference typefaceFile { typefacePath, {} };
    typefaceFile.attach (pimpl->finder);
    request.typeface = pimpl->typefaceExecutor.get (typefaceFile);
    return pimpl->fontExecutor.get (request);
}

void ProjectResources::attachAudioTree (const DataTree& projectTree)
{
    pimpl->sampleAccessor.reset();
    if (pimpl->sampleAccessorFactory)
        pimpl->sampleAccessor = pimpl->sampleAccessorFactory (
            projectTree.getChildWithProperty (ids::objectName, "audio"), pimpl->finder, pimpl->worker);
}

RealtimeCacheResult<ConvolutionCache> ProjectResources::getConvolution (ConvolutionRequest request) noexcept
{
    request.ir.attach (pimpl->finder);
    return pimpl->convolutionExecutor.tryGet (request);
}

RealtimeCacheResult<experimental::NeuralModelerCache>
ProjectResources::getNeuralModeler (experimental::NeuralModelerRequest request) noexcept
{
    request.model.attach (pimpl->finder);
    return pimpl->neuralModelerExecutor.tryGet (request);
}
} // namespace tolvin
