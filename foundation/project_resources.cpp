#include "foundation/project_resources.h"

#include "foundation/identifiers.h"
#include "foundation/resource_cache_async_executor.h"
#include "foundation/resource_cache_executor.h"
#include "foundation/typeface_cache.h"

namespace tolvin
{
namespace
{
    // Image loads run before everything without a priority.
    constexpr std::uint64_t imagePriority = 1;
} // namespace

/** Members in the order they are built; they are destroyed in reverse. */
class ProjectResources::Pimpl
{
public:
    Pimpl (ResourceFinder& projectFinder, Worker& projectWorker, SampleAccessorFactory factory,
           ProcessingObjectBuilders builders)
        : finder (projectFinder), worker (projectWorker), imageExecutor (projectWorker, "image"),
          sampleAccessorFactory (std::move (factory)),
          convolutionExecutor (projectWorker, std::move (builders.convolution)),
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
    std::shared_ptr<juce::dsp::ConvolutionMessageQueue> convolutionQueue =
        std::make_shared<juce::dsp::ConvolutionMessageQueue>();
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

void ProjectResources::getImageAsync (ResampledImageRequest request, ImageCallback callback)
{
    if (request.resource.path.isEmpty() || ! callback)
        return;

    request.resource.attach (pimpl->finder);
    pimpl->imageExecutor.getAsync (
        request, std::move (callback), [owner = request.owner] { return owner != nullptr; }, imagePriority);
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
    request.messageQueue = pimpl->convolutionQueue;
    return pimpl->convolutionExecutor.tryGet (request);
}

RealtimeCacheResult<experimental::NeuralModelerCache>
ProjectResources::getNeuralModeler (experimental::NeuralModelerRequest request) noexcept
{
    request.model.attach (pimpl->finder);
    return pimpl->neuralModelerExecutor.tryGet (request);
}
} // namespace tolvin
