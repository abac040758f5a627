// Installing a graph while a processing thread renders the current one: the
// thread processes 128-sample stereo blocks of a 64-node graph as fast as it
// can, and the message thread installs a chain of 100, 500 or 1,500 resonant
// low-pass filter nodes in its place (then the 64 nodes again, and an empty
// graph). Counters per size: "longest_block_us" (the longest block that began
// during an install, of whichever graph), "quiet_block_us" (the longest block
// while nothing was installed), "ratio" (the two, goal at most 1.5),
// "missed_blocks" (blocks answered with silence because an exchange held the
// engine's lock), "install_ms" (the chain's install) and
// "install_us_per_node" (what the chain's install costs beyond an empty
// graph's, per node; goal: within 1.5x across the sizes, so that an install
// costs time linear in its nodes). Retired graphs are destroyed between the
// timed installs, as the update timer does.
#include "engine/audio_engine.h"
#include "foundation/identifiers.h"
#include "foundation/project_resources.h"
#include "foundation/resource_finder.h"
#include "foundation/worker_thread_pool.h"
#include "nodes/factory/audio_node_factory.h"
#include "tools/graph_run/stereo_bus_layout.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
using namespace tolvin;
using Clock = std::chrono::steady_clock;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;
constexpr int processedGraphNodes = 64;
constexpr auto quietTime = std::chrono::milliseconds (100);

DataTree node (const juce::String& name, const juce::String& type)
{
    return DataTree (ids::Node, { { ids::objectName, name }, { ids::nodeType, type } });
}

DataTree cable (const juce::String& from, const juce::String& to)
{
    return DataTree (ids::Cable, { { ids::from, from }, { ids::to, to } });
}

/** "in" → filters f0 … f(count - 1) → "out". */
DataTree makeChain (int filters)
{
    DataTree audio (ids::AudioGraph);
    auto previous = juce::String ("in");
    for (int i = 0; i < filters; ++i)
    {
        const auto name = "f" + juce::String (i);
        audio.addChild (node (name, "SVF::ResonantLowPassFilter"), -1, nullptr);
        audio.addChild (cable (previous, name + ".audioIn"), -1, nullptr);
        previous = name + ".audioOut";
    }
    audio.addChild (cable (previous, "out"), -1, nullptr);
    return audio;
}

/** One processed block: when it began and how long it took. */
struct BlockRecord
{
    Clock::time_point start;
    double microseconds;
};

/** Processes blocks on its own thread until destroyed, recording each. */
class ProcessingThread
{
public:
    explicit ProcessingThread (AudioEngine& engineToDrive) : engine (engineToDrive)
    {
        records.reserve (1 << 22);
        thread = std::thread ([this] { run(); });
    }

    ~ProcessingThread()
    {
        stop.store (true);
        thread.join();
    }

    /** The longest block that began inside [from, to). */
    double longestBlock (Clock::time_point from, Clock::time_point to) const
    {
        const auto count = recorded.load (std::memory_order_acquire);
        double longest = 0.0;
        for (std::size_t i = 0; i < count; ++i)
            if (records[i].start >= from && records[i].start < to)
                longest = std::max (longest, records[i].microseconds);
        return longest;
    }

private:
    void run()
    {
        juce::AudioBuffer<float> in (2, blockSize), out (2, blockSize);
        in.clear();
        const juce::dsp::AudioBlock<const float> inputs[] = { juce::dsp::AudioBlock<const float> (in) };
        const juce::dsp::AudioBlock<float> outputs[] = { juce::dsp::AudioBlock<float> (out) };
        BlockContext context { blockSize };
        while (! stop.load (std::memory_order_relaxed))
        {
            const auto start = Clock::now();
            engine.processBlock (context, inputs, outputs);
            const auto end = Clock::now();
            context.timeInSamples += blockSize;
            if (records.size() < records.capacity())
            {
                records.push_back ({ start, std::chrono::duration<double, std::micro> (end - start).count() });
                recorded.store (records.size(), std::memory_order_release);
            }
        }
    }

    AudioEngine& engine;
    std::vector<BlockRecord> records;
    std::atomic<std::size_t> recorded { 0 };
    std::atomic<bool> stop { false };
    std::thread thread;
};

void InstallWhileProcessing (benchmark::State& state)
{
    const auto chainLength = static_cast<int> (state.range (0));
    ResourceFinder finder { {}, true };
    WorkerThreadPool worker { 1 };
    ProjectResources resources { finder, worker };
    juce::AudioProcessorParameterGroup noParameters;
    AudioEngine engine ([&] (const DataTree& tree, const EngineEnvironmentView& view)
                        { return AudioNodeFactory::create (tree, resources, view); },
                        noParameters, false);
    engine.setBusLayout (graph_run::makeStereoBusLayout ("in", "out"));
    engine.setProcessingFormat (sampleRate, blockSize);

    const auto processedGraph = makeChain (processedGraphNodes);
    const auto installedGraph = makeChain (chainLength);
    ProcessingThread processing (engine);

    const DataTree emptyGraph (ids::AudioGraph);
    const auto install = [&] (const DataTree& audio, double& seconds, double& longestBlock)
    {
        const auto start = Clock::now();
        engine.install (audio.createCopy());
        const auto end = Clock::now();
        seconds += std::chrono::duration<double> (end - start).count();
        longestBlock = std::max (longestBlock, processing.longestBlock (start, end));
    };
    double longestQuiet = 0.0;
    const auto runQuietly = [&]
    {
        const auto start = Clock::now();
        std::this_thread::sleep_for (quietTime);
        longestQuiet = std::max (longestQuiet, processing.longestBlock (start, Clock::now()));
        engine.update();
    };

    double longestDuringInstall = 0.0, chainSeconds = 0.0, emptySeconds = 0.0, unused = 0.0;
    const auto missedBefore = engine.getMissedBlocks();
    for (auto _ : state)
    {
        install (processedGraph, unused, longestDuringInstall);
        runQuietly();
        install (installedGraph, chainSeconds, longestDuringInstall);
        runQuietly();
        install (emptyGraph, emptySeconds, longestDuringInstall);
        runQuietly();
    }

    const auto installs = static_cast<double> (state.iterations());
    state.counters["longest_block_us"] = longestDuringInstall;
    state.counters["quiet_block_us"] = longestQuiet;
    state.counters["ratio"] = longestQuiet > 0.0 ? longestDuringInstall / longestQuiet : 0.0;
    state.counters["missed_blocks"] = static_cast<double> (engine.getMissedBlocks() - missedBefore);
    state.counters["install_ms"] = chainSeconds / installs * 1000.0;
    state.counters["install_us_per_node"] = (chainSeconds - emptySeconds) / installs * 1.0e6 / chainLength;
}
} // namespace

BENCHMARK (InstallWhileProcessing)
    ->Arg (100)
    ->Arg (500)
    ->Arg (1500)
    ->Iterations (5)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
