// Cache hits against the nearest plain alternative. Each case times ours and
// the alternative in alternating batches, so that both see the same load on
// the machine, and reports per operation "ours" and "theirs" (seconds, shown
// scaled) and "ratio" (ours / theirs; at or below 1 is the goal).
#include "bench/batch_comparison.h"
#include "foundation/directory_resource_container.h"
#include "foundation/project_resources.h"
#include "foundation/resource_cache_realtime_safe_executor.h"
#include "foundation/worker_thread_pool.h"
#include "tests/foundation/number_cache.h"

#include <benchmark/benchmark.h>

#include <mutex>
#include <unordered_map>

namespace
{
using tolvin::test::NumberCache;

template <typename Ours, typename Theirs>
void compare (benchmark::State& state, int batch, Ours&& ours, Theirs&& theirs)
{
    tolvin::bench::compareInBatches (state, batch, "ours", ours, "theirs", theirs);
}

/** A folder of resources below the temporary folder, deleted afterwards. */
struct ResourceFolder
{
    ResourceFolder()
    {
        folder.createDirectory();
        juce::Image image (juce::Image::ARGB, 64, 64, true);
        juce::FileOutputStream out (folder.getChildFile ("logo.png"));
        juce::PNGImageFormat().writeImageToStream (image, out);
        folder.getChildFile ("value.bin").replaceWithText ("1");
    }
    ~ResourceFolder() { folder.deleteRecursively(); }

    static tolvin::ResourceContainerList containers (const juce::File& root)
    {
        tolvin::ResourceContainerList list;
        list.push_back (std::make_unique<tolvin::DirectoryResourceContainer> (root, "factory"));
        return list;
    }

    juce::File folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tolvin_bench", "");
    tolvin::ResourceFinder finder { containers (folder) };
    tolvin::WorkerThreadPool worker { 1 };
};

/** A cached image delivered by getImageAsync, against juce::ImageCache::getFromHashCode. */
void ImageHit (benchmark::State& state)
{
    ResourceFolder resources;
    tolvin::ProjectResources project (resources.finder, resources.worker);
    juce::Component owner;
    int delivered = 0;
    // A component keeps its request's path; the request is copied by reference counts.
    const tolvin::ResampledImageRequest request { { "logo.png", {} }, &owner, 64, 64 };
    const auto ask = [&]
    {
        project.getImageAsync (request, [&delivered] (std::optional<tolvin::ResampledImageData> image)
                               { delivered += image.has_value(); });
    };

    ask();
    while (delivered == 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    juce::ImageCache::addImageToCache (juce::Image (juce::Image::ARGB, 64, 64, true), 42);
    compare (state, 1000, ask, [] { benchmark::DoNotOptimize (juce::ImageCache::getFromHashCode (42)); });
}

/** A ready tryGet, against a lookup in a std::mutex-guarded std::unordered_map. */
void RealtimeHit (benchmark::State& state)
{
    ResourceFolder resources;
    tolvin::ResourceCacheRealtimeSafeExecutor<NumberCache> executor (resources.worker);
    tolvin::test::NumberRequest request { { "value.bin", {} }, 3 };
    request.resource.attach (resources.finder);
    while (executor.tryGet (request).index() != 0)
        std::this_thread::yield();

    std::mutex mutex;
    std::unordered_map<std::uint64_t, std::shared_ptr<int>> map;
    for (int i = 0; i < 8; ++i)
        map[NumberCache::getKey ({ { "value.bin", {} }, i })] = std::make_shared<int> (i);

    compare (
        state, 10000, [&] { benchmark::DoNotOptimize (executor.tryGet (request)); },
        [&]
        {
            const std::scoped_lock lock (mutex);
            const auto found = map.find (NumberCache::getKey (request));
            std::shared_ptr<int> value = found != map.end() ? found->second : nullptr;
            benchmark::DoNotOptimize (value);
        });
}
} // namespace

BENCHMARK (ImageHit);
BENCHMARK (RealtimeHit);
