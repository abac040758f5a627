#include "scripting/content_scan_job.h"

#include "scripting/snapshot_text.h"

#include <algorithm>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace tolvin
{
namespace
{
    constexpr const char* embeddedContainerName = "embedded";
    constexpr std::size_t headChunkBytes = 4096;

    bool stopped (const std::atomic<bool>& stopRequested)
    {
        return stopRequested.load (std::memory_order_acquire);
    }

    /** The text from the stream's position up to the project-info marker and what
        came with it in the same read; nothing when the stream ends, or
        maxContentHeadBytes pass, before the marker, or when the scan is stopped.
        Every byte is read and searched once. */
    std::optional<std::string> readHeadUpToProjectInfo (juce::InputStream& stream,
                                                        const std::atomic<bool>& stopRequested)
    {
        std::string head;
        while (head.size() < static_cast<std::size_t> (maxContentHeadBytes))
        {
            if (stopped (stopRequested))
                return std::nullopt;
            const auto before = head.size();
            const auto wanted = std::min (headChunkBytes, static_cast<std::size_t> (maxContentHeadBytes) - before);
            head.resize (before + wanted);
            const auto got = stream.read (head.data() + before, static_cast<int> (wanted));
            head.resize (before + static_cast<std::size_t> (std::max (got, 0)));
            if (got <= 0)
                return std::nullopt;
            // The marker may have begun in the bytes before this read.
            const auto searchFrom =
                before >= snapshotProjectInfoMarker.size() ? before - (snapshotProjectInfoMarker.size() - 1) : 0;
            if (head.find (snapshotProjectInfoMarker, searchFrom) != std::string::npos)
                return head;
        }
        return std::nullopt;
    }

    std::optional<juce::String> readMetadata (juce::InputStream& stream, const std::atomic<bool>& stopRequested)
    {
        const auto head = readHeadUpToProjectInfo (stream, stopRequested);
        if (! head)
            return std::nullopt;
        const auto metadata = parseSnapshotText (*head).metadata;
        if (! metadata || metadata->empty())
            return std::nullopt;
        return juce::String::fromUTF8 (metadata->data(), static_cast<int> (metadata->size()));
    }

    /** The item of the iterator's current file, or nothing when it is of no known type. */
    std::optional<ContentItem> visit (const AudioFileData::Formats& formats,
                                      const ResourceContainer::IteratorBase& file,
                                      const std::atomic<bool>& stopRequested)
    {
        auto path = file.getName().replaceCharacter ('\\', '/');
        // The name decides most files, so only the rest are opened.
        if (const auto type = getContentTypeByName (formats, path))
            return ContentItem { std::move (path), *type, std::nullopt };

        const auto stream = file.createInputStream();
        if (stream == nullptr)
            return std::nullopt;
        const auto type = getContentTypeByContent (*stream);
        if (! type)
            return std::nullopt;
        ContentItem item { std::move (path), *type, std::nullopt };
        if (*type == ContentType::snapshot || *type == ContentType::sampleSet)
            item.metadata = readMetadata (*stream, stopRequested);
        return item;
    }
} // namespace

std::optional<ContentGroups> scanContent (const ResourceFinder& finder, const std::atomic<bool>& stopRequested)
{
    const auto formats = AudioFileData::Formats::get();
    ContentGroups groups;
    const std::shared_lock listLock (finder.lock);
    for (const auto& container : finder.containers)
    {
        if (container->name == embeddedContainerName)
            continue;
        // Before the iterator, which may list a whole folder when it is made.
        if (stopped (stopRequested))
            return std::nullopt;
        // Kept even when nothing in it is recognised.
        auto& group = groups.emplace_back (ContentGroup { container->name, {} });
        for (auto file = container->createIterator(); ! file->isAtEnd(); file->next())
        {
            if (stopped (stopRequested))
                return std::nullopt;
            if (auto item = visit (*formats, *file, stopRequested))
                group.items.push_back (std::move (*item));
        }
    }
    if (stopped (stopRequested))
        return std::nullopt;
    return groups;
}

ContentScanJob::ContentScanJob (const ResourceFinder& resourceFinder, juce::AsyncUpdater& whenDone)
    : finder (resourceFinder), updater (&whenDone)
{
}

void ContentScanJob::run()
{
    auto groups = scanContent (finder, stopRequested);
    const std::scoped_lock guard (lock);
    if (! groups || updater == nullptr)
        return;
    results = std::move (groups);
    updater->triggerAsyncUpdate();
}

void ContentScanJob::stop()
{
    stopRequested.store (true, std::memory_order_release);
    const std::scoped_lock guard (lock);
    updater = nullptr;
    results.reset();
}

std::optional<ContentGroups> ContentScanJob::takeResults()
{
    const std::scoped_lock guard (lock);
    return std::exchange (results, std::nullopt);
}
} // namespace tolvin
