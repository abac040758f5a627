#pragma once

#include "foundation/sha256.h"
#include "net/curl_url.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace tolvin
{
/** What the downloads record keeps of one destination file. */
struct DownloadEntry
{
    /** The URL the destination was fetched from. */
    CurlUrl url;
    /** The server's modification time of the file, in 100-nanosecond ticks since 1970-01-01 UTC. */
    std::int64_t lastModified = 0;
    /** The destination file, the key of the entry; empty when the stored path was not absolute. */
    juce::File path;
    /** The size the server announced; -1 when it gave none. */
    std::int64_t contentLength = 0;
    /** The SHA-256 the destination must have, when the download verified one. */
    std::optional<Sha256Digest> sha256;

    bool operator== (const DownloadEntry& other) const;
};

/** The machine-wide record of downloads, "downloads.json": one entry per
    destination, so that a later run can continue a part file and skip a file
    that is still current on the server. Every change rewrites the whole file
    at once. The programs of several users write it: each change takes the lock
    file beside it, reads the file again and applies only its own change to what
    it read, so entries other programs saved meanwhile are kept. Any thread. */
class DownloadsRecord
{
public:
    /** "downloads.json" in the machine-wide application data folder. */
    static juce::File getDefaultFile();

    /** A record kept in file; loads nothing yet. */
    explicit DownloadsRecord (juce::File file = getDefaultFile());

    /** Replaces the entries with the file's. A missing or empty file gives no
        entries; a file that is not JSON, or an element that cannot be read,
        logs "Download: Loading database failed: ..." on "cloud" and keeps the
        entries read before it. Returns true when nothing was left unread: the
        file is missing or empty, or its "files" array was read to its end. */
    bool load();

    /** The entry whose path is exactly the destination's (Linux paths have case). */
    std::optional<DownloadEntry> find (const juce::File& destination) const;

    /** All entries, in file order. */
    std::vector<DownloadEntry> getEntries() const;

    /** Sets the entry of its path, appending it when the path has none, and
        saves. Returns whether the file was written; the entry is kept in memory
        either way, and a failed save logs "Download: Saving database failed: ..."
        on "cloud". */
    bool update (const DownloadEntry& entry);

    /** Removes the entry of the destination, keeping the others' order, and
        saves. Returns whether the file was written. */
    bool remove (const juce::File& destination);

    /** The file's path. */
    const juce::File& getFile() const noexcept { return file; }

    DownloadsRecord (const DownloadsRecord&) = delete;
    DownloadsRecord& operator= (const DownloadsRecord&) = delete;

private:
    /** Under the lock file: reads the file again, lets apply change what it
        read, keeps the result and writes it. Without the lock file, apply
        changes the entries in memory only. */
    bool change (const std::function<void (std::vector<DownloadEntry>&)>& apply);

    const juce::File file;
    mutable std::mutex mutex;
    std::vector<DownloadEntry> entries; ///< guarded by mutex
};
} // namespace tolvin
