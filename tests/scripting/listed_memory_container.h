#pragma once

#include "foundation/resource_container.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace tolvin::test
{
/** A container of files held in memory and listed in the order they were added;
    an iterator lists the files there were when it was made. Reads of one chosen
    file can be held until released, as a slow disk or network folder holds
    them. Safe from several threads. */
class ListedMemoryContainer final : public ResourceContainer
{
public:
    explicit ListedMemoryContainer (juce::String name) : ResourceContainer (std::move (name)) {}

    void add (const juce::String& fileName, const juce::String& text)
    {
        add (fileName, text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    void add (const juce::String& fileName, const void* data, std::size_t size)
    {
        const std::scoped_lock guard (hold->lock);
        files.emplace_back (fileName, juce::MemoryBlock (data, size));
    }

    /** Every read of the file's streams waits until release. */
    void holdReadsOf (const juce::String& fileName)
    {
        const std::scoped_lock guard (hold->lock);
        hold->fileName = fileName;
        hold->released = false;
    }

    /** Lets held reads go on, now and later. */
    void release()
    {
        {
            const std::scoped_lock guard (hold->lock);
            hold->released = true;
        }
        hold->changed.notify_all();
    }

    /** Waits until a read of the held file is waiting; false after the time-out. */
    bool waitUntilAReadIsHeld (std::chrono::milliseconds timeout = std::chrono::seconds (5))
    {
        std::unique_lock guard (hold->lock);
        return hold->changed.wait_for (guard, timeout, [this] { return hold->readsWaiting > 0; });
    }

    /** The bytes that the streams of the file have given so far. */
    std::int64_t getBytesRead (const juce::String& fileName) const
    {
        const std::scoped_lock guard (hold->lock);
        const auto found = hold->bytesRead.find (fileName);
        return found == hold->bytesRead.end() ? 0 : found->second;
    }

    bool hasResources() const override { return true; }

    std::error_code check (const juce::String& fileName) const override
    {
        return copyOf (fileName) ? std::error_code {} : std::make_error_code (std::errc::no_such_file_or_directory);
    }

    std::unique_ptr<juce::InputStream> createInputStream (const juce::String& fileName) const override
    {
        const auto data = copyOf (fileName);
        if (! data)
            return nullptr;
        return std::make_unique<HeldStream> (*data, fileName, hold);
    }

    std::unique_ptr<IteratorBase> createIterator() const override
    {
        const std::scoped_lock guard (hold->lock);
        return std::make_unique<Iterator> (*this, files);
    }

private:
    struct Hold
    {
        std::mutex lock;
        std::condition_variable changed;
        juce::String fileName;
        bool released = true;
        int readsWaiting = 0;
        std::map<juce::String, std::int64_t> bytesRead;
    };

    /** A copy of the file's bytes whose reads wait while the file is held. */
    class HeldStream final : public juce::MemoryInputStream
    {
    public:
        HeldStream (const juce::MemoryBlock& data, juce::String name, std::shared_ptr<Hold> h)
            : juce::MemoryInputStream (data, true), fileName (std::move (name)), hold (std::move (h))
        {
        }

        int read (void* destination, int size) override
        {
            {
                std::unique_lock guard (hold->lock);
                if (hold->fileName == fileName && ! hold->released)
                {
                    ++hold->readsWaiting;
                    hold->changed.notify_all();
                    hold->changed.wait (guard, [this] { return hold->released; });
                    --hold->readsWaiting;
                }
            }
            const auto got = juce::MemoryInputStream::read (destination, size);
            const std::scoped_lock guard (hold->lock);
            hold->bytesRead[fileName] += std::max (got, 0);
            return got;
        }

    private:
        const juce::String fileName;
        const std::shared_ptr<Hold> hold;
    };

    using Files = std::vector<std::pair<juce::String, juce::MemoryBlock>>;

    class Iterator final : public IteratorBase
    {
    public:
        Iterator (const ListedMemoryContainer& c, const Files& listed) : container (c)
        {
            for (const auto& file : listed)
                names.push_back (file.first);
        }
        bool isAtEnd() const override { return index >= names.size(); }
        void next() override { ++index; }
        juce::String getName() const override { return names[index]; }
        std::unique_ptr<juce::InputStream> createInputStream() const override
        {
            return container.createInputStream (names[index]);
        }

    private:
        const ListedMemoryContainer& container;
        std::vector<juce::String> names;
        std::size_t index = 0;
    };

    std::optional<juce::MemoryBlock> copyOf (const juce::String& fileName) const
    {
        const std::scoped_lock guard (hold->lock);
        for (const auto& file : files)
            if (file.first == fileName)
                return file.second;
        return std::nullopt;
    }

    const std::shared_ptr<Hold> hold = std::make_shared<Hold>();
    Files files;
};
} // namespace tolvin::test
