#pragma once

#include "foundation/resource_container.h"
#include "foundation/resource_finder.h"
#include "tests/foundation/pool_jobs.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <map>
#include <mutex>

namespace tolvin::test
{
/** A container over resources held in memory, which counts the streams it
    gives per name and can hold every stream request at a closed gate. Safe
    from several threads. */
class MemoryResourceContainer final : public ResourceContainer
{
public:
    MemoryResourceContainer() : ResourceContainer ("memory") {}

    void add (const juce::String& name, juce::MemoryBlock data)
    {
        const std::scoped_lock lock (mutex);
        resources[name] = std::move (data);
    }

    /** Stream requests wait at the gate until it opens. */
    void holdStreamsAt (std::shared_ptr<Gate> gate)
    {
        const std::scoped_lock lock (mutex);
        streamGate = std::move (gate);
    }

    /** Streams asked for the name so far. */
    int getNumOpened (const juce::String& name) const
    {
        const std::scoped_lock lock (mutex);
        const auto found = opened.find (name);
        return found == opened.end() ? 0 : found->second;
    }

    bool hasResources() const override { return true; }

    std::error_code check (const juce::String& name) const override
    {
        const std::scoped_lock lock (mutex);
        return resources.count (name) != 0 ? std::error_code {}
                                           : std::make_error_code (std::errc::no_such_file_or_directory);
    }

    std::unique_ptr<juce::InputStream> createInputStream (const juce::String& name) const override
    {
        std::shared_ptr<Gate> gate;
        {
            const std::scoped_lock lock (mutex);
            ++opened[name];
            gate = streamGate;
        }
        if (gate != nullptr)
            gate->wait();

        const std::scoped_lock lock (mutex);
        const auto found = resources.find (name);
        if (found == resources.end())
            return nullptr;
        return std::make_unique<juce::MemoryInputStream> (found->second, true);
    }

    /** Lists nothing: the tests look resources up by name only. */
    std::unique_ptr<IteratorBase> createIterator() const override { return std::make_unique<NoEntries>(); }

private:
    struct NoEntries final : IteratorBase
    {
        bool isAtEnd() const override { return true; }
        void next() override {}
        juce::String getName() const override { return {}; }
        std::unique_ptr<juce::InputStream> createInputStream() const override { return nullptr; }
    };

    mutable std::mutex mutex;
    std::map<juce::String, juce::MemoryBlock> resources;
    mutable std::map<juce::String, int> opened;
    std::shared_ptr<Gate> streamGate;
};

/** A finder over one memory container that the test keeps a handle on. */
struct MemoryResources
{
    MemoryResources() : container (new MemoryResourceContainer()), finder (makeList (container), true) {}

    MemoryResourceContainer* container;
    ResourceFinder finder;

private:
    static ResourceContainerList makeList (MemoryResourceContainer* c)
    {
        ResourceContainerList list;
        list.emplace_back (c);
        return list;
    }
};

/** A PNG of the size, in the pixel format, filled with one colour. */
inline juce::MemoryBlock makePng (int width, int height, juce::Image::PixelFormat format = juce::Image::ARGB)
{
    juce::Image image (format, width, height, true);
    image.clear (image.getBounds(), juce::Colours::orange);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** A 24-bit WAV file of the channels, length and sample rate whose sample i of
    channel c is (c + 1) / 10 at i = 0 and 0 elsewhere. */
inline juce::MemoryBlock makeWav (int channels, int length, double sampleRate = 48000.0)
{
    juce::AudioBuffer<float> samples (channels, length);
    samples.clear();
    for (int c = 0; c < channels && length > 0; ++c)
        samples.setSample (c, 0, static_cast<float> (c + 1) / 10.0f);

    juce::MemoryBlock file;
    {
        // The writer owns the stream and completes the header when it is destroyed.
        const std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            new juce::MemoryOutputStream (file, false), sampleRate, static_cast<unsigned int> (channels), 24, {}, 0));
        writer->writeFromAudioSampleBuffer (samples, 0, length);
    }
    return file;
}
} // namespace tolvin::test
