/*
 * Installs or updates a product as a polled pool job: begin checks targets, room and the helper
 * and sends a request per download, and later runs carry on from there. Replies, finished
 * transfers and installer threads post actions, which run carries out on the pool thread, so the
 * lists, the manifest and the counts need no lock; the byte count is atomic instead. outstanding
 * rises by one for an artifact and falls where its chain of address, file, signature and installer
 * ends. The job must not complete before outstanding is 0 and no request is in flight, because the
 * callbacks hold a pointer to it.
 */
#include "app/update_job.h"

#include "app/helper_client.h"
#include "app/install_errors.h"
#include "app/plain_relative_path.h"
#include "app/signature_url.h"
#include "foundation/code_signature.h"
#include "foundation/known_folders.h"
#include "foundation/lockfree_thread_pool.h"
#include "foundation/logging.h"
#include "foundation/program_thread.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include <unistd.h>

namespace tolvin
{
namespace
{
    /** The folder itself, or the nearest of its parents that exists. */
    juce::File nearestExisting (juce::File folder)
    {
        while (! folder.exists() && folder != folder.getParentDirectory())
            folder = folder.getParentDirectory();
        return folder;
    }

    /** Whether files can be made in the folder: it, or the nearest parent that
        exists, is a folder this process may write to. A file in the way is not. */
    bool isWritableFolder (const juce::File& folder)
    {
        const auto existing = nearestExisting (folder);
        return existing.isDirectory() && ::access (existing.getFullPathName().toRawUTF8(), W_OK) == 0;
    }

    std::uint64_t sizeOf (const juce::File& file)
    {
        return file.existsAsFile() ? static_cast<std::uint64_t> (file.getSize()) : 0;
    }

    void flushLoggers()
    {
        getGeneralLogger().flush();
        getCloudLogger().flush();
    }
} // namespace

UpdateJob::UpdateJob (const juce::Uuid& productId, const ProductPreferences& preferences, HttpContext& httpContext,
                      FileDownloader& fileDownloader, std::uint64_t bytes, std::vector<juce::String> toDelete,
                      std::vector<ArtifactDownload> toDownload, std::vector<ArtifactDownload> toRerun,
                      ProgressCallback onProgress, CompletionCallback onCompletion)
    : ProductJob (productId, std::move (onProgress), std::move (onCompletion)), http (httpContext),
      downloader (fileDownloader), name (preferences.bundleId), manifest (preferences),
      artifactsFolder (preferences.getArtifactsFolder()), contentFolder (preferences.getContentDirectory()),
      filesToDelete (std::move (toDelete)), downloads (std::move (toDownload)), bytesToDownload (bytes)
{
    // An installer to run again is fetched again first when its file or its signature is gone.
    for (auto& rerun : toRerun)
    {
        // A target that is not valid also goes to the downloads, where targetsAreSound rejects it
        // in begin.
        const auto target = targetFileOf (rerun);
        if (target && target->existsAsFile() && signatureFileOf (*target).existsAsFile())
            installersToRerun.push_back (std::move (rerun));
        else
            downloads.push_back (std::move (rerun));
    }

    // Counted after the loop, so that installers that have to be fetched again are in the totals.
    downloadCount = static_cast<std::uint32_t> (downloads.size());
    installerCount = static_cast<std::uint64_t> (
        std::count_if (downloads.begin(), downloads.end(), [] (const auto& d) { return d.isExecutable; }));

    // Waits in pending until the run after begin, because run returns begin's result before it
    // takes any actions. So no installer starts before the targets are checked and the helper
    // runs, and none does when begin fails.
    post (
        [this]
        {
            for (const auto& rerun : installersToRerun)
            {
                ++outstanding;
                runInstallerOnItsThread (rerun);
            }
        });
}

UpdateJob::~UpdateJob() = default;

bool UpdateJob::run()
{
    if (! started)
        return begin();

    std::vector<Action> taken;
    {
        // Swapped out, then run without the lock, because actions call post themselves, as the
        // second installer attempt does, and post takes this lock. What they add waits for the
        // next run.
        const std::scoped_lock lock (pendingLock);
        taken.swap (pending);
    }
    for (auto& action : taken)
        action();

    // Asked after the actions, so that work that ended during a stop is still recorded in the
    // manifest.
    if (stopRequested.load())
        return stopStep();

    reportProgressIfChanged();
    nextRunTime = LockfreeThreadPool::now() + pollIntervalNs;

    // An installer waiting for its second attempt still counts in outstanding, so the job cannot
    // end between the two.
    if (outstanding != 0 || ! inFlight.empty())
        return true;
    return finish (resultOf (std::move (errors), Outcome::completed));
}

std::int64_t UpdateJob::getNextRunTime (std::int64_t now)
{
    return nextRunTime.value_or (now);
}

void UpdateJob::requestStop()
{
    stopRequested.store (true);
}

// Bytes weigh 85 percent and installers 15: 80 of 100 bytes and 1 of 2 installers give 68 + 7.5 =
// 75.5. When one total is 0 the other alone counts, and with both 0 the result is 100. Parts above
// their whole count as the whole.
double UpdateJob::percentOf (std::uint64_t bytesTotal, std::uint64_t bytes, std::uint64_t installersTotal,
                             std::uint64_t installers)
{
    const auto share = [] (std::uint64_t part, std::uint64_t whole)
    { return whole == 0 ? 100.0 : 100.0 * static_cast<double> (std::min (part, whole)) / static_cast<double> (whole); };

    const auto bytePercent = share (bytes, bytesTotal);
    const auto installerPercent = share (installers, installersTotal);
    if (bytesTotal == 0)
        return installerPercent;
    if (installersTotal == 0)
        return bytePercent;
    return 0.85 * bytePercent + 0.15 * installerPercent;
}

// Called on the installer's own thread while run goes on, so it must not touch what belongs to the
// pool thread.
std::error_code UpdateJob::runInstaller (const juce::File& installer)
{
    return installErrorFromHelperStatus (runInstallerThroughHelper (installer.getFullPathName()));
}

std::error_code UpdateJob::ensureHelper()
{
    return installErrorFromHelperStatus (ensureHelperRunning());
}

// Asks about the nearest existing parent, as the query fails for a folder still to be made. A
// failure gives 0, which begin takes for a full disk.
std::uint64_t UpdateJob::availableBytes (const juce::File& folder)
{
    std::error_code error;
    const auto space = std::filesystem::space (nearestExisting (folder).getFullPathName().toStdString(), error);
    return error ? 0 : static_cast<std::uint64_t> (space.available);
}

void UpdateJob::startDetachedThread (UniqueFunction<void()> body)
{
    startProgramThread (std::move (body)).detach();
}

bool UpdateJob::begin()
{
    log (LoggerId::general, logInfo, "UpdateJob: Beginning update/install: {}", name);

    // A path that is not plain, leads out of its folder or is another's part
    // file fails the whole job before any byte is written.
    if (! targetsAreSound())
        return finish (Errors { make_error_code (InstallError::Install_DownloadFail) });

    if (downloadCount > installerCount)
        contentFolder.createDirectory();

    if (! isWritableFolder (contentFolder))
    {
        log (LoggerId::general, logErr, "UpdateJob: {} failed: Target dir missing or forbidden.", name);
        return finish (Errors { make_error_code (InstallError::Install_DiskAccessFail) });
    }

    // The installers land on the artifacts folder's volume, which may be another one.
    const auto roomNeeded = 2 * bytesToDownload;
    // 500 MB to download need more than 1000 MB free, in both folders when installers are among
    // the downloads; exactly 1000 is too little. With nothing to download, 0 free bytes still
    // fail.
    if (availableBytes (contentFolder) <= roomNeeded
        || (installerCount != 0 && availableBytes (artifactsFolder) <= roomNeeded))
        return finish (Errors { make_error_code (InstallError::Install_DiskFull) });

    if (installerCount != 0 || ! installersToRerun.empty())
    {
        if (const auto error = ensureHelper())
        {
            log (LoggerId::general, logErr, "UpdateJob: {} failed: Could not start helper. Code: {}", name,
                 error.message());
            return finish (Errors { error });
        }
    }

    std::stable_partition (downloads.begin(), downloads.end(), [] (const auto& d) { return d.isExecutable; });
    for (const auto& download : downloads)
        startDownload (download);

    // Replies are handled by a later run, so these deletions are done before a new file can arrive
    // at the same path. Coming after the checks, they also leave the old files alone when begin
    // fails.
    deleteObsoleteFiles();
    started = true;
    return true;
}

// Runs at each poll of a stopping job. It asks the requests and transfers to end and then waits
// for their callbacks; a running installer is not interrupted but waited for.
bool UpdateJob::stopStep()
{
    for (auto& source : inFlight)
        source.request_stop();

    // Paused, not abandoned: the downloader keeps each partial file for a later job to resume.
    for (const auto& download : downloads)
    {
        if (const auto target = targetFileOf (download))
        {
            downloader.cancel (*target);
            if (download.isExecutable)
                downloader.cancel (signatureFileOf (*target));
        }
    }
    // Later polls then do not cancel again. The callbacks hold their own copies of the downloads.
    downloads.clear();

    if (outstanding == 0 && inFlight.empty())
        return finish (Outcome::cancelled);

    nextRunTime = LockfreeThreadPool::now() + pollIntervalNs;
    return true;
}

bool UpdateJob::finish (Result result)
{
    complete (std::move (result));
    return false;
}

void UpdateJob::post (Action action)
{
    const std::scoped_lock lock (pendingLock);
    pending.push_back (std::move (action));
}

void UpdateJob::reportProgressIfChanged()
{
    // Re-run installers count in outstanding and installersDone but not in the
    // totals, so both are held within their totals.
    const auto bytes = static_cast<std::int64_t> (bytesDone.load());
    // bytesDone is unsigned and falls by wrapped additions; read as signed, a sum below 0 shows as
    // 0 instead of a huge number.
    const auto clampedBytes =
        std::clamp<std::uint64_t> (bytes < 0 ? 0 : static_cast<std::uint64_t> (bytes), 0, bytesToDownload);
    Progress progress;
    progress.percent = percentOf (bytesToDownload, clampedBytes, installerCount, installersDone);
    progress.total = downloadCount;
    // Three downloads and one installer to run again make outstanding 4; held to 3, done is 0
    // rather than wrapping below it. A download counts as done when its chain ends, which for an
    // installer is after it ran.
    progress.done = downloadCount - std::min (outstanding, downloadCount);
    progress.totalBytes = bytesToDownload;
    progress.bytesDone = clampedBytes;

    if (progress == lastReported)
        return;
    lastReported = progress;
    reportProgress (progress);
}

// Empty when the path does not stay in its folder. The later steps use the value without asking,
// relying on begin's check of both lists.
std::optional<juce::File> UpdateJob::targetFileOf (const ArtifactDownload& download) const
{
    return tolvin::targetOf (download, contentFolder, artifactsFolder);
}

// Two passes, because a target may be the part file of an artifact that comes later in the lists.
bool UpdateJob::targetsAreSound() const
{
    std::set<juce::String> targets, partFiles;
    for (const auto* list : { &downloads, &installersToRerun })
    {
        for (const auto& download : *list)
        {
            const auto target = targetFileOf (download);
            if (! target)
            {
                log (LoggerId::general, logErr, "UpdateJob: {} failed: Destination not inside its folder: {}", name,
                     download.destinationPath);
                return false;
            }
            targets.insert (target->getFullPathName());
            partFiles.insert (FileDownloader::partFileOf (*target).getFullPathName());
        }
    }
    // One artifact's download would write into the other's file and the
    // rename would hand it over: neither could be trusted.
    for (const auto& target : targets)
    {
        if (partFiles.contains (target))
        {
            log (LoggerId::general, logErr, "UpdateJob: {} failed: Destination is another artifact's part file: {}",
                 name, target);
            return false;
        }
    }
    return true;
}

void UpdateJob::deleteObsoleteFiles()
{
    for (const auto& path : filesToDelete)
    {
        const auto file = fileInsideFolder (contentFolder, path);
        // The order of the tests matters: file is empty for a path that leads outside, so this
        // case must be taken before the next one dereferences it.
        if (! path.isEmpty() && ! file)
        {
            // A link may lead the recorded path out of the content folder: what lies there is not ours.
            log (LoggerId::general, logWarn, "UpdateJob: Not deleting a file outside the content folder: {}", path);
        }
        else if (! path.isEmpty() && file->exists() && ! file->deleteFile())
        {
            errors.push_back (make_error_code (InstallError::Install_DiskAccessFail));
            continue;
        }
        // Also reached when the file was already gone or is not ours; a failed deletion keeps its
        // record.
        manifest.removeFile (childOfFolder (contentFolder, path));
    }
    filesToDelete.clear();
}

void UpdateJob::startDownload (const ArtifactDownload& download)
{
    ++outstanding;
    std::stop_source source;
    // Copies of a stop_source share one state and compare equal, which lets stopStep stop the
    // request and onDownloadUrl find the entry by the callback's copy.
    inFlight.push_back (source);

    HttpRequest request (HttpRequest::Method::Post, download.url);
    request.followRedirects = false;
    // The callback copies download, since stopStep may empty the list before the reply comes.
    http.send (
        std::move (request),
        [this, download, source] (HttpReply reply)
        { post ([this, reply = std::move (reply), download, source] { onDownloadUrl (reply, download, source); }); },
        source.get_token());
}

void UpdateJob::onDownloadUrl (const HttpReply& reply, const ArtifactDownload& download, const std::stop_source& source)
{
    // Before any return, since an entry left behind would keep run from ending.
    std::erase (inFlight, source);

    if (const auto error = reply.outcome())
    {
        if (error != makeCancelledError())
        {
            log (LoggerId::general, logErr, "UpdateJob: Redirect failed: {}", error.message());
            errors.push_back (make_error_code (InstallError::Install_DownloadFail));
        }
        --outstanding;
        return;
    }

    const auto target = *targetFileOf (download);
    fetch (reply.url, target, download, true,
           [this, download, url = reply.url] (FileDownloader::Result result)
           { post ([this, result, download, url] { onDownloadEnd (result, download, url); }); });
}

// download.sha256 is the artifact's, so the signature is fetched without verify, which also leaves
// its bytes out of the progress.
void UpdateJob::fetch (const CurlUrl& url, const juce::File& destination, const ArtifactDownload& download, bool verify,
                       UniqueFunction<void (FileDownloader::Result)> onEnd)
{
    destination.getParentDirectory().createDirectory();

    FileDownloader::Request request;
    request.url = url;
    request.destination = destination;
    request.expectedSha256 = download.sha256;
    request.verifySha256 = verify;
    request.keepRecord = false;
    request.onComplete = std::move (onEnd);
    if (verify)
    {
        // Growth of the current transfer's bytes; a transfer that starts again from 0 takes its bytes back.
        request.onProgress = [this, last = std::int64_t { 0 }] (FileDownloader::Progress progress) mutable
        {
            // Received counts of 100, 250 and, after a new start, 40 add 100, 150 and -210, which
            // leaves 40. The negative step is a wrapped unsigned addition.
            bytesDone.fetch_add (static_cast<std::uint64_t> (progress.received - last));
            last = progress.received;
        };
    }
    downloader.download (std::move (request), true);
}

// An artifact's chain ends here unless it is an installer that arrived whole: then url, where it
// came from, gives the signature's address, and outstanding stays up.
void UpdateJob::onDownloadEnd (const FileDownloader::Result& result, const ArtifactDownload& download,
                               const CurlUrl& url)
{
    const auto target = *targetFileOf (download);
    if (std::holds_alternative<std::error_code> (result))
    {
        errors.push_back (make_error_code (InstallError::Install_DownloadFail));
        recordInterrupted (download);
        return;
    }

    const auto outcome = std::get<FileDownloader::Outcome> (result);
    if (! download.isExecutable)
    {
        if (outcome == FileDownloader::Outcome::Complete)
        {
            manifest.recordContentFile (target, download.sha256);
            --outstanding;
        }
        else
        {
            recordInterrupted (download);
        }
        return;
    }

    if (stopRequested.load() || outcome == FileDownloader::Outcome::Cancelled)
    {
        recordStoppedInstaller (download);
        return;
    }

    // An installer is never run without its signature beside it, so the signature comes next.
    fetch (signatureUrlOf (url), signatureFileOf (target), download, false,
           [this, download] (FileDownloader::Result signatureResult)
           { post ([this, signatureResult, download] { onSignatureEnd (signatureResult, download); }); });
}

void UpdateJob::onSignatureEnd (const FileDownloader::Result& result, const ArtifactDownload& download)
{
    if (std::holds_alternative<std::error_code> (result))
    {
        errors.push_back (make_error_code (InstallError::Install_DownloadFail));
        // The installer is in place but unsigned: recorded as a download to finish, it is fetched again.
        manifest.recordDownloadTarget (childOfFolder (contentFolder, download.destinationPath), download.sha256,
                                       sizeOf (*targetFileOf (download)));
        --outstanding;
        return;
    }

    if (stopRequested.load() || std::get<FileDownloader::Outcome> (result) == FileDownloader::Outcome::Cancelled)
    {
        recordStoppedInstaller (download);
        return;
    }
    runInstallerOnItsThread (download);
}

// Without a byte on disk the manifest stays as it is. This also ends the artifact's count, so
// callers must not lower outstanding themselves.
void UpdateJob::recordInterrupted (const ArtifactDownload& download)
{
    const auto partial = FileDownloader::partFileOf (*targetFileOf (download));
    if (const auto present = sizeOf (partial); present > 0)
        manifest.recordDownloadTarget (childOfFolder (contentFolder, download.destinationPath), download.sha256,
                                       present);
    --outstanding;
}

void UpdateJob::recordStoppedInstaller (const ArtifactDownload& download)
{
    const auto target = *targetFileOf (download);
    const auto present = std::max (sizeOf (FileDownloader::partFileOf (target)), sizeOf (target));
    // Of 1000 bytes, 400 present make it a download to resume; 1000 make it a failed installer,
    // which is whole and has yet to run.
    if (present >= download.size)
        manifest.recordFailedInstaller (download.destinationPath, download.sha256);
    else
        manifest.recordDownloadTarget (childOfFolder (contentFolder, download.destinationPath), download.sha256,
                                       present);
    --outstanding;
}

// Called on the pool thread for first attempts, second attempts and installers to run again. A
// call leads to one posted onInstallerEnd, also when the signature is gone or the thread does not
// start; outstanding depends on that.
void UpdateJob::runInstallerOnItsThread (const ArtifactDownload& download)
{
    log (LoggerId::general, logInfo, "UpdateJob: Running installer: {}", download.destinationPath);
    flushLoggers();

    const auto target = *targetFileOf (download);
    if (! signatureFileOf (target).existsAsFile())
    {
        log (LoggerId::general, logErr, "UpdateJob: Installer has no signature: {}", download.destinationPath);
        post ([this, download] { onInstallerEnd (download, make_error_code (InstallError::Install_ExecuteErr)); });
        return;
    }

    try
    {
        startDetachedThread (
            [this, download, target]
            {
                // Stands when runInstaller throws, so that an exception counts as a failed
                // attempt.
                std::error_code error = make_error_code (InstallError::Install_ExecuteErr);
                try
                {
                    error = runInstaller (target);
                }
                catch (const std::exception& e)
                {
                    logCloudError ("{} threw: {}", "UpdateJob: Install", e.what());
                }
                catch (...)
                {
                    logCloudError ("{} threw an unknown exception.", "UpdateJob: Install");
                }
                post ([this, download, error] { onInstallerEnd (download, error); });
            });
    }
    catch (const std::exception& e)
    {
        // Without a thread the installer cannot run; its attempt fails like any other, so the job still ends.
        log (LoggerId::general, logErr, "UpdateJob: Could not start the installer's thread: {}", e.what());
        post ([this, download] { onInstallerEnd (download, make_error_code (InstallError::Install_ExecuteErr)); });
    }
}

void UpdateJob::onInstallerEnd (const ArtifactDownload& download, std::error_code error)
{
    const auto target = *targetFileOf (download);
    if (! error)
    {
        log (LoggerId::general, logInfo, "UpdateJob: Install completed: {}", target.getFullPathName());
        // Recorded before the files go: an end of the program in between leaves a file too many,
        // not an installer that ran without a record.
        manifest.recordCompletedInstaller (download.destinationPath, download.sha256);
        target.deleteFile();
        signatureFileOf (target).deleteFile();
        ++installersDone;
        --outstanding;
        return;
    }

    // insert succeeds once per path, so the first failure leads to a second attempt and the second
    // ends the matter. outstanding is not lowered between them.
    if (retried.insert (download.destinationPath).second)
    {
        log (LoggerId::general, logErr, "UpdateJob: Install failed (1st attempt) {}: {}", download.destinationPath,
             error.message());
        post ([this, download] { runInstallerOnItsThread (download); });
        return;
    }

    log (LoggerId::general, logErr, "UpdateJob: Install failed (2nd attempt) {}: {}", download.destinationPath,
         error.message());
    // The second attempt's error alone enters the result. The installer and its signature are not
    // deleted, so a later job can run it again.
    errors.push_back (error);
    manifest.recordFailedInstaller (download.destinationPath, download.sha256);
    // Failed installers count too, so that the percent can still reach 100.
    ++installersDone;
    --outstanding;
}
} // namespace tolvin
