#pragma once

#include "foundation/sha256.h"
#include "foundation/unique_function.h"
#include "foundation/worker.h"
#include "net/curl_url.h"
#include "net/http_context.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <variant>
#include <vector>

namespace tolvin
{
class DownloadsRecord;

/** Fetches files over HTTP(S) into local files: writes into "<destination>.tmp",
    resumes a part file the downloads record vouches for, checks size and
    SHA-256, puts the finished file in place with one rename, retries a failed
    download once, joins identical requests and runs at most 8 transfers at
    once. It has no thread of its own: transfers, retries and completions run on
    the HTTP thread, hashing of bytes already on disk on the worker pool (where
    the completions it decides run too). */
class FileDownloader
{
public:
    /** Position of a download; bytes in the part file = startOffset + received. */
    struct Progress
    {
        std::int64_t startOffset = 0;   ///< where the current transfer started in the file
        std::int64_t received = 0;      ///< bytes the current transfer received
        std::int64_t contentLength = 0; ///< the whole file's announced size; -1 when none
    };

    enum class Outcome : std::int32_t
    {
        Complete = 0,
        Cancelled = 1
    };

    /** Complete, Cancelled or the failure. */
    using Result = std::variant<Outcome, std::error_code>;
    using ProgressCallback = UniqueFunction<void (Progress)>;
    using CompletionCallback = UniqueFunction<void (Result)>;

    /** Errors of the downloader itself. */
    enum class Error : int
    {
        checksumMismatch = 0, ///< wrong SHA-256 or wrong size
        diskError = 1,        ///< no destination folder, a folder in the way, or the file cannot be put in place
        duplicate = 2         ///< the destination is being fetched from another URL
    };

    /** The category "DownloadError". */
    class DownloadErrorCategory : public std::error_category
    {
    public:
        const char* name() const noexcept override { return "DownloadError"; }
        std::string message (int value) const override;
    };

    static const std::error_category& downloadErrorCategory() noexcept;
    static std::error_code makeError (Error error) noexcept;

    /** One request; move-only. */
    struct Request
    {
        CurlUrl url;
        /** The final file, absolute; its folder must exist. */
        juce::File destination;
        ProgressCallback onProgress;   ///< may be empty; HTTP thread, downloader locked: never call back in
        CompletionCallback onComplete; ///< may be empty; called exactly once, without the lock
        Sha256Digest expectedSha256 {};
        bool verifySha256 = false;
        /** Skip the download while the record shows the destination unchanged on
            the server, and keep the record after success. */
        bool keepRecord = false;
    };

    /** The context and the pool must outlive the downloader; the record too. */
    FileDownloader (HttpContext& http, Worker& hashWorker, DownloadsRecord& record);

    /** Requests stop on every download, then waits until every outstanding
        callback has been delivered, however long that takes, so no
        completion ever reaches a destroyed downloader. */
    ~FileDownloader();

    /** Starts the download or joins an active one of the same destination and
        URL. Destination failures and a conflicting URL are reported on the
        caller's thread before this returns; a destination that the worker pool's
        hashing finds already in place, or a download paused while it hashed,
        completes on that worker thread; everything else on the HTTP thread.
        allowRetry permits resuming, the keepRecord skip and one retry. The
        retry of a transfer that broke off resumes its part file; one whose
        bytes were all there but wrong starts again from 0. Any thread. */
    void download (Request&& request, bool allowRetry);

    /** Pauses the active download to the destination: it ends Cancelled, its
        part file and record stay. Any thread. */
    void cancel (const juce::File& destination);

    /** The part file of a destination: its path followed by ".tmp". */
    static juce::File partFileOf (const juce::File& destination);

    /** Transfers running now. */
    int getRunningTransfers() const noexcept { return runningTransfers.load(); }

    /** At most this many transfers run at once; probes are not limited. */
    static constexpr int maxTransfers = 8;

    FileDownloader (const FileDownloader&) = delete;
    FileDownloader& operator= (const FileDownloader&) = delete;

private:
    struct Download;
    /** How an attempt ended: a probe (or the hashing after it) that never
        started a transfer, a transfer, or a waiting download paused before its slot. */
    enum class Ending
    {
        probe,
        transfer,
        waitingPaused
    };

    /** As the public download; mayResume lets the part file be continued. */
    void download (Request&& request, bool allowRetry, bool mayResume);
    void sendProbe (Download& download);
    void onProbeReply (Download& download, const HttpReply& reply);
    std::optional<std::int64_t> resumePosition (Download& download, const HttpReply& reply);
    void hashExistingBytes (Download& download);
    void afterHashing (Download& download);
    void startOrQueue (Download& download);
    void startTransfer (Download& download);
    std::uint64_t onData (Download& download, const char* data, std::size_t size, std::int64_t offset,
                          std::int64_t acceptedSoFar);
    void onAttemptEnd (Download& download, const HttpReply& reply, Ending ending);
    Result resultOf (Download& download, const HttpReply& reply, bool digestDiffers, bool transferred);
    void complete (Download& download, const Result& result, bool endedTransfer);
    /** Downloads again, without a further retry; resume continues the part file. */
    void retry (Download& download, bool resume);
    void handOnSlot();
    void reportProgress (Download& download);
    std::unique_ptr<Download> takeOut (Download& download);
    /** Marks one callback of the context or the pool as delivered. */
    void delivered();

    HttpContext& http;
    Worker& worker;
    DownloadsRecord& record;

    std::mutex mutex;
    std::condition_variable allDelivered;
    std::vector<std::unique_ptr<Download>> downloads; ///< guarded by mutex; newest first
    std::vector<Download*> waiting;                   ///< guarded by mutex; oldest first
    int outstanding = 0;                     ///< callbacks of the context and the pool still to come; guarded by mutex
    std::atomic<int> runningTransfers { 0 }; ///< changed under mutex
};
} // namespace tolvin
