#pragma once

#include "app/artifact_manifest.h"
#include "app/install_plan.h"
#include "app/preferences.h"
#include "app/product_job.h"
#include "foundation/unique_function.h"
#include "net/file_downloader.h"
#include "net/http_context.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <system_error>
#include <vector>

namespace tolvin
{
/** Installs a product or brings it up to date by its install plan: checks the
    content folder and the free space, deletes the files the release dropped,
    asks the web API for each artifact's download URL, downloads the installers
    (each with its signature "<file>.sig" beside it) before the content files,
    runs each installer through the helper program on a thread of its own with
    two attempts, runs again those that failed before, and records every result
    in the product's artifact manifest.

    Every step runs on the pool thread: the HTTP thread, the downloader and the
    installer threads report back only by appending actions to a list that the
    next step takes, so the pool thread never waits on the network, the disk or
    an installer. It polls every 33 ms. A stop pauses the downloads, keeps their
    partial files recorded as "downloadTarget" and ends with cancelled once
    everything started has reported back; a running installer is not
    interrupted. */
class UpdateJob : public ProductJob
{
public:
    /** The plan's lists and bytes; the context and the downloader must outlive the job. */
    UpdateJob (const juce::Uuid& productId, const ProductPreferences& preferences, HttpContext& http,
               FileDownloader& downloader, std::uint64_t bytesToDownload, std::vector<juce::String> filesToDelete,
               std::vector<ArtifactDownload> downloads, std::vector<ArtifactDownload> installersToRerun,
               ProgressCallback onProgress, CompletionCallback onCompletion);

    ~UpdateJob() override;

    bool run() override;
    /** The time the job asked for, or now before it asked for one. */
    std::int64_t getNextRunTime (std::int64_t now) override;
    void requestStop() override;

    /** Progress every this often while work is outstanding. */
    static constexpr std::int64_t pollIntervalNs = 33'000'000;

    /** The percent of a job: installers and bytes weighed 0.15 to 0.85 when
        there are both, else whichever there is; 0 to 100 whatever the counts. */
    static double percentOf (std::uint64_t bytesToDownload, std::uint64_t bytesDone, std::uint64_t installerCount,
                             std::uint64_t installersDone);

    UpdateJob (const UpdateJob&) = delete;
    UpdateJob& operator= (const UpdateJob&) = delete;

protected:
    /** Runs the installer through the helper with "/VERYSILENT"; the helper's
        status as an install error. Called on an installer thread. */
    virtual std::error_code runInstaller (const juce::File& installer);
    /** Makes sure the helper program runs; its failure as an install error. Pool thread. */
    virtual std::error_code ensureHelper();
    /** The bytes available to this user on the folder's volume (its nearest
        existing folder's), 0 when that cannot be asked. Pool thread. */
    virtual std::uint64_t availableBytes (const juce::File& folder);
    /** Starts a thread that runs the body and detaches it; throws
        std::system_error when no thread can be started. Pool thread. */
    virtual void startDetachedThread (UniqueFunction<void()> body);

private:
    using Action = UniqueFunction<void()>;

    bool begin();
    bool stopStep();
    bool finish (Result result);
    void post (Action action);
    void reportProgressIfChanged();

    /** The file the download is fetched into; nothing when its path is not a plain path inside its folder. */
    std::optional<juce::File> targetFileOf (const ArtifactDownload& download) const;
    /** Whether every target is inside its folder and none is another's part file. */
    bool targetsAreSound() const;
    void deleteObsoleteFiles();

    void startDownload (const ArtifactDownload& download);
    void onDownloadUrl (const HttpReply& reply, const ArtifactDownload& download, const std::stop_source& source);
    void fetch (const CurlUrl& url, const juce::File& destination, const ArtifactDownload& download, bool verify,
                UniqueFunction<void (FileDownloader::Result)> onEnd);
    void onDownloadEnd (const FileDownloader::Result& result, const ArtifactDownload& download, const CurlUrl& url);
    void onSignatureEnd (const FileDownloader::Result& result, const ArtifactDownload& download);
    void recordInterrupted (const ArtifactDownload& download);
    void recordStoppedInstaller (const ArtifactDownload& download);

    void runInstallerOnItsThread (const ArtifactDownload& download);
    void onInstallerEnd (const ArtifactDownload& download, std::error_code error);

    HttpContext& http;
    FileDownloader& downloader;

    // Everything below is touched only on the pool thread, except where said.
    std::vector<std::stop_source> inFlight;
    Progress lastReported;
    const juce::String name;
    ArtifactManifest manifest;
    const juce::File artifactsFolder;
    const juce::File contentFolder;
    std::vector<juce::String> filesToDelete;
    std::vector<ArtifactDownload> downloads;
    std::vector<ArtifactDownload> installersToRerun;
    /** Destination paths whose installer failed once. */
    std::set<juce::String> retried;
    std::uint32_t downloadCount = 0;
    /** Operations started and not yet reported back. */
    std::uint32_t outstanding = 0;
    std::uint64_t installerCount = 0;
    std::uint64_t installersDone = 0;
    const std::uint64_t bytesToDownload;
    /** Added to from the downloader's thread. */
    std::atomic<std::uint64_t> bytesDone { 0 };
    std::optional<std::int64_t> nextRunTime;
    /** Set from any thread. */
    std::atomic<bool> stopRequested { false };
    bool started = false;
    Errors errors;

    std::mutex pendingLock;
    /** Appended to from any thread under pendingLock; run takes and runs them. */
    std::vector<Action> pending;
};
} // namespace tolvin
