#pragma once

#include "foundation/resource_finder.h"
#include "scripting/content_type.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace tolvin
{
/** One content file a scan recognised. */
struct ContentItem
{
    /** The file's name in its container, with forward slashes only. */
    juce::String path;
    ContentType type;
    /** The metadata section of a snapshot or sample set, when it has a non-empty one. */
    std::optional<juce::String> metadata;
};

/** The files recognised in one container, in its iterator's order. */
struct ContentGroup
{
    juce::String containerName;
    std::vector<ContentItem> items;
};

/** A group for every container of a finder but "embedded", in the finder's order. */
using ContentGroups = std::vector<ContentGroup>;

/** How far into a snapshot or sample set a scan reads for its metadata: the
    project-info marker that ends the metadata must come within this many bytes. */
inline constexpr int maxContentHeadBytes = 1 << 20;

/** Walks every container of the finder but "embedded" under the finder's lock,
    typing each file by name and else by content, and reading the metadata of
    snapshots and sample sets. Checks stopRequested between files and between
    reads, and gives nothing once it is set. Any thread. */
std::optional<ContentGroups> scanContent (const ResourceFinder& finder, const std::atomic<bool>& stopRequested);

/** A content scan that a worker runs and the message thread collects. It is
    shared by the one who started it and the job queued on the worker, so that a
    stopped scan can end in the background while its starter has moved on; the
    finder must outlive its run. */
class ContentScanJob
{
public:
    /** whenDone is triggered once the results of a finished walk wait in the job. */
    ContentScanJob (const ResourceFinder& finder, juce::AsyncUpdater& whenDone);

    /** Walks the finder; unless stopped, keeps the results and triggers the updater.
        Worker thread. */
    void run();

    /** Asks the walk to end at its next file or read and drops its results; after
        it returns the job never touches the updater. Never waits for the walk. */
    void stop();

    /** The results of the finished walk, once; nothing before that or after stop. */
    std::optional<ContentGroups> takeResults();

private:
    const ResourceFinder& finder;
    std::atomic<bool> stopRequested { false };
    // Guards the two below, which cross from the worker to whoever takes the results.
    std::mutex lock;
    juce::AsyncUpdater* updater;
    std::optional<ContentGroups> results;

    JUCE_DECLARE_NON_COPYABLE (ContentScanJob)
};
} // namespace tolvin
