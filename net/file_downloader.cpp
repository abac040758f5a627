/*
 * Fetches files into a part file beside each destination and installs them once size and digest
 * fit. A HEAD request gives size and modification time, the downloads record tells whether an old
 * part file may be continued, and a GET delivers the rest. Control passes from download through
 * sendProbe, onProbeReply and afterHashing to startTransfer; the pieces go to onData, and
 * onAttemptEnd restarts, retries or completes. The mutex guards the lists of active and waiting
 * downloads. Every request or job sent off is counted in outstanding until its callback has ended,
 * and the destructor waits for that count.
 */
#include "net/file_downloader.h"

#include "foundation/logging.h"
#include "foundation/sha256_hex.h"
#include "net/call_guarded.h"
#include "net/downloads_record.h"
#include "net/part_file.h"

#include <algorithm>
#include <stop_token>

namespace tolvin
{
namespace
{
    constexpr std::int32_t lowSpeedSeconds = 45;
    constexpr std::size_t partFileBufferBytes = 32768;
    // 1 MiB a read, an int because JUCE's stream takes its length as one.
    constexpr int hashChunkBytes = 1 << 20;

    std::int64_t ticksOf (const HttpReply& reply)
    {
        return reply.lastModified.time_since_epoch().count();
    }

    // Failures that another attempt would only repeat, or that the user asked for.
    bool isWorthRetrying (const std::error_code& error)
    {
        if (error == std::error_code (CURLE_OPERATION_TIMEDOUT, networkErrorCategory())
            || error == std::error_code (CURLE_COULDNT_RESOLVE_HOST, networkErrorCategory())
            || error == std::error_code (408, httpStatusCodeCategory())
            || error == std::error_code (503, httpStatusCodeCategory()))
            return false;
        // An empty error passes as well, so an answer that arrived without error but failed its
        // digest is worth another attempt.
        return error != makeCancelledError();
    }

    // Feeds the file's first length bytes to the hasher; false when they cannot all be read.
    bool hashFilePrefix (const juce::File& file, std::int64_t length, Sha256Hasher& hasher)
    {
        juce::FileInputStream stream (file);
        if (! stream.openedOk())
            return false;
        juce::HeapBlock<char> chunk (hashChunkBytes);
        while (length > 0)
        {
            // The limit keeps the read inside the chunk and stops exactly at length, even when the
            // file is longer.
            const int read =
                stream.read (chunk.get(), static_cast<int> (std::min<std::int64_t> (length, hashChunkBytes)));
            // The file ended early or could not be read; the hasher has then taken part of the
            // bytes and must be reset by the caller.
            if (read <= 0)
                return false;
            hasher.update (chunk.get(), static_cast<std::size_t> (read));
            length -= read;
        }
        return true;
    }

    void logPartFileRefusal (PartFile::Failure failure, const juce::File& partFile, std::int64_t position)
    {
        const auto path = partFile.getFullPathName();
        if (failure == PartFile::Failure::creatingFolder)
            log (LoggerId::cloud, logErr, "Download: Unable to create file: {}", path);
        else if (failure == PartFile::Failure::positioning)
            log (LoggerId::cloud, logErr, "Download: Unable to open file to position {}: {}", position, path);
        else
            log (LoggerId::cloud, logErr, "Download: Unable to open file: {}", path);
    }
} // namespace

// The state of one destination from request to result. The downloads list owns it through a
// pointer, so its address stays the same while the list changes, and the callbacks hold plain
// references to it. Those references end when takeOut hands the object to complete or retry, which
// destroy it on return.
struct FileDownloader::Download
{
    CurlUrl url;
    juce::File destination;
    juce::File partFile;
    // Open only during a transfer: onData opens it at the first piece, onAttemptEnd closes it.
    std::unique_ptr<PartFile> stream;
    // Where the transfer begins in the file; the bytes before it are already in the part file.
    // Together with received it gives the bytes present: 400 kept and 100 received make 500.
    std::int64_t startOffset = 0;
    // The size from the HEAD reply; a negative value means none was announced and switches the
    // size checks off.
    std::int64_t contentLength = 0;
    // New bytes of this attempt only, without those a too early range repeats.
    std::int64_t received = 0;
    std::int64_t lastModified = 0;
    Sha256Digest expectedSha256 {};
    bool verifySha256 = false;
    // When false, the record entry serves only to resume and is removed on completion.
    bool keepRecord = false;
    bool allowRetry = false;
    /** Whether a part file the record vouches for may be continued. */
    bool mayResume = false;
    /** Every byte of the file in order, those of a resumed part file first; one thread at a time. */
    Sha256Hasher hasher;
    // The outer optional tells whether the hasher was finished, the inner one is what finishing
    // gave, which may be no digest.
    std::optional<std::optional<Sha256Digest>> finishedDigest;
    std::stop_source stopSource;
    std::vector<ProgressCallback> progressCallbacks;
    std::vector<CompletionCallback> completionCallbacks;
    /** The destination already has the expected digest (found while hashing). */
    bool alreadyPresent = false;
    /** The part file could not be opened or cut: a link or no regular file in its place. */
    bool partFileRefused = false;
    /** A write into the part file failed; what is in it is not the data received. */
    bool writeFailed = false;
    /** The answer started later than asked: the attempt is repeated from byte 0. */
    bool restartFromZero = false;
    /** The attempt from byte 0 has been made once. */
    bool restartedFromZero = false;
    /** The answer could not be the file: more bytes than announced, or again
        not the range asked for. The download fails without another attempt. */
    bool answerRefused = false;

    // Finishes the hasher at the first call and keeps the answer, because both onAttemptEnd and
    // resultOf ask for it.
    const std::optional<Sha256Digest>& digest()
    {
        if (! finishedDigest.has_value())
            finishedDigest = hasher.finish();
        return *finishedDigest;
    }

    // Both must go together: a kept digest would describe the bytes of the abandoned attempt.
    void restartDigest()
    {
        hasher.reset();
        finishedDigest.reset();
    }
};

std::string FileDownloader::DownloadErrorCategory::message (int value) const
{
    // The numbers are the values of Error that makeError casts, so a change to the enumeration has
    // to be followed here.
    switch (value)
    {
        case 0: return "Checksum mismatch";
        case 1: return "Disk error";
        case 2: return "Internal error (duplicate)";
        default: return "Unknown DownloadError";
    }
}

const std::error_category& FileDownloader::downloadErrorCategory() noexcept
{
    // Error categories are compared by address, so there must be exactly one object.
    static const DownloadErrorCategory category;
    return category;
}

std::error_code FileDownloader::makeError (Error error) noexcept
{
    return { static_cast<int> (error), downloadErrorCategory() };
}

juce::File FileDownloader::partFileOf (const juce::File& destination)
{
    // Appends to the whole name, so "a.bin" gives "a.bin.tmp" in the same folder and "a.txt"
    // cannot share its part file.
    return juce::File (destination.getFullPathName() + ".tmp");
}

FileDownloader::FileDownloader (HttpContext& httpContext, Worker& hashWorker, DownloadsRecord& downloadsRecord)
    : http (httpContext), worker (hashWorker), record (downloadsRecord)
{
}

FileDownloader::~FileDownloader()
{
    // Copies of a stop source share its stop state, so they stay usable when a download leaves the
    // list before its stop is requested.
    std::vector<std::stop_source> stops;
    {
        const std::lock_guard lock (mutex);
        for (const auto& download : downloads)
            stops.push_back (download->stopSource);
    }
    for (auto& stop : stops)
        stop.request_stop();

    // Waiting downloads end as the stopped transfers hand their slots on, so
    // once nothing is outstanding the list is empty too.
    std::unique_lock lock (mutex);
    allDelivered.wait (lock, [this] { return outstanding == 0 && downloads.empty(); });
}

// Gives back one count of outstanding. It has to be the last step of a callback, since the
// destructor may finish as soon as the count reaches 0.
void FileDownloader::delivered()
{
    // Notified under the lock, so the destructor cannot end before this returns.
    const std::lock_guard lock (mutex);
    --outstanding;
    allDelivered.notify_all();
}

void FileDownloader::download (Request&& request, bool allowRetry)
{
    // A first request may resume exactly when it may retry; retry chooses the two separately.
    download (std::move (request), allowRetry, allowRetry);
}

// Starts a download or joins the active one for the same destination and URL. A joining request
// adds only its callbacks; digest and record settings stay those of the request that came first.
// Refusals reach onComplete on the calling thread before this returns.
void FileDownloader::download (Request&& request, bool allowRetry, bool mayResume)
{
    // Uses the request by reference, which works because its callbacks are moved out only on the
    // path that does not fail.
    const auto fail = [&request] (Error error)
    {
        if (request.onComplete)
            request.onComplete (makeError (error));
    };

    const auto folder = request.destination.getParentDirectory();
    if (! folder.isDirectory())
    {
        log (LoggerId::cloud, logErr, "Download: Requested destination is not a directory: {}",
             folder.getFullPathName());
        return fail (Error::diskError);
    }
    if (request.destination.isDirectory())
    {
        log (LoggerId::cloud, logErr, "Download: Requested destination is already a directory: {}",
             request.destination.getFullPathName());
        return fail (Error::diskError);
    }

    Download* created = nullptr;
    {
        const std::lock_guard lock (mutex);
        const auto active = std::find_if (downloads.begin(), downloads.end(),
                                          [&] (const auto& d) { return d->destination == request.destination; });
        // Two URLs cannot write the same part file. The refusal is only logged here; created stays
        // null, and the callback runs below, after the lock is released.
        if (active != downloads.end() && ! ((*active)->url == request.url))
        {
            log (LoggerId::cloud, logErr, "Download: Conflicting requests for: {}\nDownloading: {}\nNew request: {}",
                 request.destination.getFullPathName(), (*active)->url.toLoggableString(),
                 request.url.toLoggableString());
        }
        else
        {
            Download* target = active != downloads.end() ? active->get() : nullptr;
            if (target == nullptr)
            {
                auto made = std::make_unique<Download>();
                made->url = request.url;
                made->destination = request.destination;
                made->partFile = partFileOf (request.destination);
                made->expectedSha256 = request.expectedSha256;
                made->verifySha256 = request.verifySha256;
                made->keepRecord = request.keepRecord;
                made->allowRetry = allowRetry;
                made->mayResume = mayResume;
                target = created = made.get();
                downloads.insert (downloads.begin(), std::move (made));
            }
            if (request.onProgress)
                target->progressCallbacks.push_back (std::move (request.onProgress));
            if (request.onComplete)
                target->completionCallbacks.push_back (std::move (request.onComplete));
            // Counts the probe under the same lock that added the download; whoever joins sends no
            // request and so counts nothing.
            if (created != nullptr)
                ++outstanding;
            else
                return;
        }
    }

    // A joined request has already returned, so null means a conflict.
    if (created == nullptr)
        return fail (Error::duplicate);
    sendProbe (*created);
}

void FileDownloader::sendProbe (Download& download)
{
    http.send (
        HttpRequest (HttpRequest::Method::Head, download.url),
        [this, &download] (HttpReply reply)
        {
            // The reply may complete the download and destroy it, so afterwards only this object
            // is used.
            onProbeReply (download, reply);
            delivered();
        },
        download.stopSource.get_token());
}

// Decides from the HEAD reply what is left to do: end on an error, complete without a transfer, or
// go on to the transfer, with hashing in between when existing bytes matter.
void FileDownloader::onProbeReply (Download& download, const HttpReply& reply)
{
    if (reply.outcome())
        return onAttemptEnd (download, reply, Ending::probe);

    download.lastModified = ticksOf (reply);
    const auto position = resumePosition (download, reply);
    // No position means that no transfer is needed, which is different from position 0.
    if (! position.has_value())
        return complete (download, Outcome::Complete, false);

    download.contentLength = reply.contentLength;
    download.startOffset = *position;

    // An existing destination may already have the digest, and a resumed part file must pass
    // through the hasher before new bytes do. With neither there is nothing to hash.
    if (download.verifySha256 && (download.destination.existsAsFile() || download.startOffset != 0))
    {
        // Hashing a whole file would hold the HTTP thread; the pool does it and
        // the transfer starts when the digest is ready.
        {
            // Counted before the job is queued: this reply's own count is given back soon, and the
            // total must not touch 0 in between.
            const std::lock_guard lock (mutex);
            ++outstanding;
        }
        worker.addJob (
            [this, &download]
            {
                hashExistingBytes (download);
                afterHashing (download);
                delivered();
            });
        return;
    }
    afterHashing (download);
}

// Gives the byte to start from, or nothing when the record and the existing destination make a
// transfer needless. A position other than 0 needs a part file and a matching record entry, since
// the file alone does not tell which version its bytes belong to.
std::optional<std::int64_t> FileDownloader::resumePosition (Download& download, const HttpReply& reply)
{
    // Without leave to resume, the record is not consulted at all and the file is fetched from its
    // first byte.
    if (! download.mayResume)
        return 0;

    const auto entry = record.find (download.destination);
    if (download.keepRecord && entry.has_value() && entry->lastModified == ticksOf (reply) && entry->url == download.url
        && download.destination.existsAsFile())
        return std::nullopt;

    if (! download.partFile.existsAsFile())
        return 0;
    const auto present = download.partFile.getSize();
    // A part file that is already full or too long is started over. A reply without a size ends
    // here too: 500 bytes present are more than -1.
    if (present >= reply.contentLength)
        return 0;

    if (! entry.has_value())
        return 0;
    // The digest identifies the content whatever its address, so a changed URL does not prevent
    // resuming; without a digest the URL has to be the same. An entry with no digest never equals
    // the expected one.
    const bool sameFile = download.verifySha256 ? entry->sha256 == download.expectedSha256 : entry->url == download.url;
    if (sameFile && entry->lastModified == ticksOf (reply) && entry->contentLength == reply.contentLength)
        return present;
    return 0;
}

// Runs on the worker and leaves its findings in the download: alreadyPresent, or a hasher that has
// taken the first startOffset bytes. onData can then continue the digest without reading them
// again.
void FileDownloader::hashExistingBytes (Download& download)
{
    if (download.destination.existsAsFile() && sha256OfFile (download.destination) == download.expectedSha256)
    {
        download.alreadyPresent = true;
        return;
    }
    if (download.startOffset == 0)
        return;

    log (LoggerId::cloud, logDebug, "Download: Computing hash for {}...", download.partFile.getFullPathName());
    if (! hashFilePrefix (download.partFile, download.startOffset, download.hasher))
    {
        // The hasher may hold some of the bytes by now, so offset and digest both go back to the
        // beginning.
        download.startOffset = 0;
        download.restartDigest();
    }
}

// The last step before the transfer, reached from the worker or directly from the probe reply.
void FileDownloader::afterHashing (Download& download)
{
    if (download.alreadyPresent)
        return complete (download, Outcome::Complete, false);
    // A stop during the hashing ends the download here; no transfer slot is held yet, hence the
    // probe ending.
    if (download.stopSource.stop_requested())
        return onAttemptEnd (download, makeCancelledReply(), Ending::probe);

    // Saved before the first byte arrives, so that a transfer broken off later leaves a part file
    // the record can vouch for. This happens even without keepRecord; complete then removes the
    // entry.
    record.update ({ .url = download.url,
                     .lastModified = download.lastModified,
                     .path = download.destination,
                     .contentLength = download.contentLength,
                     .sha256 = download.verifySha256 ? std::optional (download.expectedSha256) : std::nullopt });
    startOrQueue (download);
}

void FileDownloader::startOrQueue (Download& download)
{
    {
        const std::lock_guard lock (mutex);
        // Test and increment share one lock, or two threads could both take the last slot. A
        // queued download remains owned by the downloads list; waiting holds only its address.
        if (runningTransfers.load() >= maxTransfers)
        {
            waiting.push_back (&download);
            return;
        }
        ++runningTransfers;
    }
    startTransfer (download);
}

// Sends the GET. The caller must have counted the transfer in runningTransfers already, as
// onAttemptEnd takes it off again.
void FileDownloader::startTransfer (Download& download)
{
    // The same download may come here twice, when it is restarted from byte 0.
    download.received = 0;
    HttpRequest request (HttpRequest::Method::Get, download.url);
    request.resumeFrom = download.startOffset;
    request.lowSpeedTime = lowSpeedSeconds;
    request.onData =
        [this, &download] (const char* data, std::size_t size, std::int64_t offset, std::int64_t acceptedSoFar)
    { return onData (download, data, size, offset, acceptedSoFar); };
    {
        const std::lock_guard lock (mutex);
        // Counted before sending, so the reply cannot give back a count that was not yet taken.
        ++outstanding;
    }
    http.send (
        std::move (request),
        [this, &download] (HttpReply reply)
        {
            onAttemptEnd (download, reply, Ending::transfer);
            delivered();
        },
        download.stopSource.get_token());
}

// Takes one piece of the body, returning size when it is accepted and 0 to refuse it. A refusal
// leaves its reason in a flag of the download, which onAttemptEnd reads afterwards.
std::uint64_t FileDownloader::onData (Download& download, const char* data, std::size_t size, std::int64_t offset,
                                      std::int64_t acceptedSoFar)
{
    // Nothing accepted yet marks the first piece, the moment to compare the answer's start with
    // the one asked for and to open the part file. Opening it only now leaves the old part file
    // untouched when no body comes.
    if (acceptedSoFar == 0)
    {
        // Asked for byte 1000 and answered from 1500, the part file would lack bytes 1000 to 1499.
        if (offset > download.startOffset)
        {
            // Writing there would leave a hole: the attempt is repeated from 0,
            // once, since a server that answers so from 0 as well never will.
            if (download.restartedFromZero)
            {
                log (LoggerId::cloud, logErr, "Download: Answer starts at byte {} instead of {} again: {}", offset,
                     download.startOffset, download.destination.getFullPathName());
                download.answerRefused = true;
            }
            else
            {
                download.restartFromZero = true;
            }
            return 0;
        }
        if (offset == 0 && download.startOffset != 0)
        {
            // The whole file came (Range ignored): nothing of the old part file may stay.
            download.startOffset = 0;
            // Must happen before the part file is opened, which uses the new offset; the digest
            // would otherwise still include the old bytes.
            download.restartDigest();
        }

        auto opening = PartFile::open (download.partFile, download.startOffset, partFileBufferBytes);
        download.stream = std::move (opening.file);
        if (download.stream == nullptr)
        {
            logPartFileRefusal (opening.failure, download.partFile, download.startOffset);
            download.partFileRefused = true;
            return 0;
        }
        if (download.startOffset < 1)
            log (LoggerId::cloud, logInfo, "Download: Begin {}", download.partFile.getFullPathName());
        else
            log (LoggerId::cloud, logInfo, "Download: Begin (from {}MB): {}", download.startOffset / 1'000'000,
                 download.partFile.getFullPathName());
    }
    else if (download.stream == nullptr)
        return 0;

    // A range that starts earlier than asked repeats bytes the part file holds.
    const auto bodyPosition = offset + acceptedSoFar;
    // With startOffset 1000 and an answer from 900, a first piece of 300 bytes loses 100 and keeps
    // 200. The next is at 1200, where the difference of -200 is clamped to 0. A piece of 50 at 900
    // is skipped whole.
    const auto skipped = static_cast<std::size_t> (
        std::clamp<std::int64_t> (download.startOffset - bodyPosition, 0, static_cast<std::int64_t> (size)));
    const char* fresh = data + skipped;
    const auto freshSize = size - skipped;

    // An answer that goes on past what was announced is not the file, and
    // without this stop it would fill the disk.
    if (download.contentLength >= 0
        && download.startOffset + download.received + static_cast<std::int64_t> (freshSize) > download.contentLength)
    {
        // With 1000 bytes announced, a start at 400 and 590 received, a piece of 20 would reach
        // 1010; it is refused whole, before any of it is written or counted.
        log (LoggerId::cloud, logErr, "Download: More bytes than the {} announced: {}", download.contentLength,
             download.destination.getFullPathName());
        download.answerRefused = true;
        return 0;
    }

    // Counted before the write, so after a failed write the count may exceed what the file holds;
    // onAttemptEnd therefore does not resume when writeFailed is set.
    download.received += static_cast<std::int64_t> (freshSize);
    if (! download.stream->write (fresh, freshSize))
    {
        log (LoggerId::cloud, logErr, "Download: Write error: {}", download.partFile.getFullPathName());
        download.writeFailed = true;
        return 0;
    }
    if (download.verifySha256)
        download.hasher.update (fresh, freshSize);
    reportProgress (download);
    // The full size, skipped bytes included: a smaller number would count as a refusal, and
    // acceptedSoFar must follow the answer, not the file.
    return size;
}

// Every attempt that does not complete directly ends here, be it a failed probe, a finished
// transfer or a stopped wait. The order matters: close the part file, free the slot, then restart
// from 0, retry as a new download, or settle the result.
void FileDownloader::onAttemptEnd (Download& download, const HttpReply& reply, Ending ending)
{
    if (download.stream != nullptr)
    {
        // Closing comes first in the expression so that it happens even after a failed write; a
        // failure to close counts as a failed write.
        download.writeFailed = ! download.stream->close() || download.writeFailed;
        download.stream.reset();
    }
    const bool transferred = ending == Ending::transfer;
    if (transferred)
    {
        const std::lock_guard lock (mutex);
        // Only a transfer took a slot, so only a transfer gives one back.
        --runningTransfers;
    }

    if (download.restartFromZero && ! download.stopSource.stop_requested())
    {
        log (LoggerId::cloud, logWarn, "Download: Answer starts beyond the asked offset, restarting from 0: {}",
             download.destination.getFullPathName());
        download.restartFromZero = false;
        download.restartedFromZero = true;
        download.startOffset = 0;
        download.restartDigest();
        // The freed slot may go straight back to this download, which can then be running on
        // another thread. It is not touched again here; handOnSlot fills whatever slots remain.
        startOrQueue (download);
        return handOnSlot();
    }

    // Asked only after a transfer, as a probe brings no bytes to judge. A digest that could not be
    // computed counts as different.
    const bool digestDiffers = transferred && download.verifySha256 && download.digest() != download.expectedSha256;
    const auto error = reply.outcome();
    const bool failed =
        error || digestDiffers || download.writeFailed || download.partFileRefused || download.answerRefused;
    if (download.allowRetry && failed && isWorthRetrying (error) && ! download.partFileRefused
        && ! download.answerRefused && ! download.stopSource.stop_requested())
    {
        log (LoggerId::cloud, logWarn, "Download: Failed (corrupted: {}, {}): {}", digestDiffers, error.message(),
             download.destination.getFullPathName());
        // Bytes missing, not wrong: the network broke off, and what came stays.
        const auto present = download.startOffset + download.received;
        // With 600 of 1000 bytes present the retry may continue at 600; with all 1000 present and
        // a wrong digest it must begin at 0.
        const bool brokeOff = download.contentLength > 0 && present < download.contentLength && ! download.writeFailed;
        // Destroys the download, so only local values may be used after this call.
        retry (download, brokeOff);
        if (transferred)
            handOnSlot();
        return;
    }

    if (ending != Ending::probe)
        reportProgress (download);
    const auto result = resultOf (download, reply, digestDiffers, transferred);
    if (const auto* failure = std::get_if<std::error_code> (&result))
        log (LoggerId::cloud, logInfo, "Download: Failed, won't retry ({}): {}", failure->message(),
             download.destination.getFullPathName());
    else if (std::get<Outcome> (result) == Outcome::Cancelled)
        log (LoggerId::cloud, logInfo, "Download: Cancelled {}", download.destination.getFullPathName());
    else
        log (LoggerId::cloud, logInfo, "Download: Complete: {}", download.destination.getFullPathName());
    complete (download, result, transferred);
}

// Installs the part file when everything checked is right, otherwise picks the error to report.
// The install test comes before the stop and error tests, so a file that is whole counts as
// complete even if a stop or a late network error came with its last bytes.
FileDownloader::Result FileDownloader::resultOf (Download& download, const HttpReply& reply, bool digestDiffers,
                                                 bool transferred)
{
    const auto present = download.startOffset + download.received;
    const bool sizeRight = download.contentLength < 0 || present == download.contentLength;
    // With neither digest nor size to compare, only a reply without error can vouch for the file.
    const bool somethingChecked = download.verifySha256 || download.contentLength >= 0;
    if (transferred && ! download.partFileRefused && ! download.writeFailed && ! download.answerRefused
        && ! digestDiffers && sizeRight && (somethingChecked || ! reply.outcome()))
    {
        if (installFinishedFile (download.partFile, download.destination))
            return Outcome::Complete;
        log (LoggerId::cloud, logErr, "Download: Installing {} as {} failed.", download.partFile.getFullPathName(),
             download.destination.getFullPathName());
        return makeError (Error::diskError);
    }
    if (download.stopSource.stop_requested())
        return Outcome::Cancelled;
    // Tested before the reply's error, because refusing a piece makes the transfer fail too, and
    // that error would hide the cause.
    if (download.partFileRefused)
        return makeError (Error::diskError);
    if (download.answerRefused)
        return makeError (Error::checksumMismatch);
    if (reply.error)
        return reply.error;
    if (reply.status >= 400)
        return std::error_code (reply.status, httpStatusCodeCategory());

    // The reply itself shows no error here, so the log gives the digests, or the byte counts when
    // no digest was asked for.
    if (download.verifySha256)
    {
        const auto& got = download.digest();
        log (LoggerId::cloud, logErr, "Download: Corrupt file (expected {}, got {}): {}",
             toHexText (download.expectedSha256), got.has_value() ? toHexText (*got) : juce::String(),
             download.destination.getFullPathName());
    }
    else
    {
        log (LoggerId::cloud, logErr, "Download: Corrupt file (expected {} bytes, got {} bytes): {}",
             download.contentLength, present, download.destination.getFullPathName());
    }
    return makeError (Error::checksumMismatch);
}

// Removes the download from the list and passes ownership to the caller; it must still be in the
// list. From then on a request for the same destination starts a new download instead of joining
// this one.
std::unique_ptr<FileDownloader::Download> FileDownloader::takeOut (Download& download)
{
    const std::lock_guard lock (mutex);
    const auto found =
        std::find_if (downloads.begin(), downloads.end(), [&] (const auto& d) { return d.get() == &download; });
    auto owned = std::move (*found);
    downloads.erase (found);
    return owned;
}

void FileDownloader::complete (Download& download, const Result& result, bool endedTransfer)
{
    // A cancelled or failed download keeps its entry, which a later request needs to resume the
    // part file.
    if (std::holds_alternative<Outcome> (result) && std::get<Outcome> (result) == Outcome::Complete
        && ! download.keepRecord)
        record.remove (download.destination);

    // Taken out before the callbacks run, so they are called without the mutex and may ask for the
    // same destination again.
    const auto owned = takeOut (download);
    for (auto& callback : owned->completionCallbacks)
        if (! callGuarded ("Download: Completion callback", [&] { callback (result); }))
            break;

    // The slot was freed in onAttemptEnd; this lets the next waiting download use it.
    if (endedTransfer)
        handOnSlot();

    // Checked after the owner has gone: the destructor waits for an empty list.
    const std::lock_guard lock (mutex);
    allDelivered.notify_all();
}

// Replaces a failed download by a new one that carries its callbacks and may not retry again, so a
// request gets at most two such rounds.
void FileDownloader::retry (Download& failed, bool resume)
{
    // Must come first, or the new requests would join the failed download still in the list.
    const auto owned = takeOut (failed);
    log (LoggerId::cloud, logWarn, "Download: Retrying {} to {}", owned->url.toLoggableString(),
         owned->destination.getFullPathName());

    const auto again = [&owned] (ProgressCallback onProgress, CompletionCallback onComplete)
    {
        return Request { .url = owned->url,
                         .destination = owned->destination,
                         .onProgress = std::move (onProgress),
                         .onComplete = std::move (onComplete),
                         .expectedSha256 = owned->expectedSha256,
                         .verifySha256 = owned->verifySha256,
                         .keepRecord = false };
    };
    // Each callback becomes a request of its own: the first starts the new download, and later
    // ones join it while it is active, having the same destination and URL.
    for (auto& callback : owned->completionCallbacks)
        download (again ({}, std::move (callback)), false, resume);
    for (auto& callback : owned->progressCallbacks)
        download (again (std::move (callback), {}), false, resume);
}

// Starts waiting downloads, oldest first, until none waits or the limit is reached. It loops
// because a turn may go to a cancelled download, which ends without a transfer.
void FileDownloader::handOnSlot()
{
    for (;;)
    {
        Download* next = nullptr;
        {
            const std::lock_guard lock (mutex);
            if (waiting.empty() || runningTransfers.load() >= maxTransfers)
                return;
            next = waiting.front();
            waiting.erase (waiting.begin());
            if (! next->stopSource.stop_requested())
                ++runningTransfers;
        }
        if (next->stopSource.stop_requested())
            onAttemptEnd (*next, makeCancelledReply(), Ending::waitingPaused);
        else
            startTransfer (*next);
    }
}

// Calls the callbacks with the mutex held, which keeps others from adding to the list meanwhile. A
// callback must therefore not call download or cancel, which take the same mutex.
void FileDownloader::reportProgress (Download& download)
{
    const std::lock_guard lock (mutex);
    for (auto& callback : download.progressCallbacks)
        callback ({ download.startOffset, download.received, download.contentLength });
}

// Only asks the download to stop; it leaves the list later, as cancelled unless its file proves
// whole. One that is waiting ends when handOnSlot reaches it. Part file and record entry of a
// cancelled download stay for a later resume.
void FileDownloader::cancel (const juce::File& destination)
{
    const std::lock_guard lock (mutex);
    const auto found = std::find_if (downloads.begin(), downloads.end(),
                                     [&] (const auto& d) { return d->destination == destination; });
    if (found == downloads.end())
    {
        log (LoggerId::cloud, logWarn, "Download: Can't cancel non-existent download: {}",
             destination.getFullPathName());
        return;
    }
    log (LoggerId::cloud, logDebug, "Download: Pausing {}...", destination.getFullPathName());
    (*found)->stopSource.request_stop();
}
} // namespace tolvin
