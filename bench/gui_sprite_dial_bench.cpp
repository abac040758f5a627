// A SpriteDial of 64 by 64 over a strip of 64 frames repainting its frame,
// against juce::Graphics::drawImage of the same frame into the same size.
// Times ours and theirs in alternating batches and reports per paint "ours"
// and "theirs" (seconds, shown scaled) and "ratio" (ours / theirs; at or below
// 1.2 is the goal).
#include "bench/batch_comparison.h"
#include "foundation/directory_resource_container.h"
#include "foundation/identifiers.h"
#include "foundation/resource_finder.h"
#include "foundation/worker_thread_pool.h"
#include "gui/sprite_dial.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace tolvin;

constexpr int side = 64;
constexpr int frames = 64;

// A vertical strip whose frames differ, written as a PNG into the folder.
void writeStrip (const juce::File& file)
{
    juce::Image strip (juce::Image::ARGB, side, side * frames, true);
    juce::Graphics g (strip);
    for (int i = 0; i < frames; ++i)
    {
        g.setColour (juce::Colour::fromHSV (static_cast<float> (i) / frames, 0.8f, 0.9f, 1.0f));
        g.fillEllipse (4.0f, static_cast<float> (i * side + 4), side - 8.0f, side - 8.0f);
    }
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (strip, out);
}

void SpriteDialRepaint (benchmark::State& state)
{
    const juce::TemporaryFile folder;
    folder.getFile().createDirectory();
    writeStrip (folder.getFile().getChildFile ("dial.png"));

    ResourceContainerList containers;
    containers.push_back (std::make_unique<DirectoryResourceContainer> (folder.getFile(), "factory"));
    ResourceFinder finder { std::move (containers), true };
    WorkerThreadPool worker { 1 };
    ProjectResources resources { finder, worker };

    const DataTree node (ids::Dial, { { ids::objectName, "dial" },
                                      { ids::width, side },
                                      { ids::height, side },
                                      { ids::image, "dial.png" },
                                      { ids::numSprites, frames },
                                      { ids::value, 0.5 } });
    SpriteDial dial (node, resources);
    while (resources.getNumPendingImageRequests() > 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    juce::Image target (juce::Image::ARGB, side, side, true);
    juce::Graphics g (target);
    const auto strip = juce::ImageCache::getFromFile (folder.getFile().getChildFile ("dial.png"));
    const auto frame = strip.getClippedImage ({ 0, dial.getFrameIndex() * side, side, side });
    juce::Image probe (juce::Image::ARGB, side, side, true);
    {
        juce::Graphics probing (probe);
        dial.paint (probing);
    }
    if (! frame.isValid() || probe.getPixelAt (side / 2, side / 2) != frame.getPixelAt (side / 2, side / 2))
    {
        state.SkipWithError ("the dial does not show the strip's frame");
        return;
    }

    const auto ours = [&] { dial.paint (g); };
    const auto theirs = [&] { g.drawImage (frame, 0, 0, side, side, 0, 0, side, side); };

    bench::compareInBatches (state, 200, "ours", ours, "theirs", theirs);
}
} // namespace

BENCHMARK (SpriteDialRepaint)->Unit (benchmark::kMicrosecond);
