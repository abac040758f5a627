#pragma once

#include "app/artifact_manifest.h"
#include "app/install_plan.h"
#include "app/preferences.h"
#include "app/update_job.h"
#include "foundation/worker_thread_pool.h"
#include "net/downloads_record.h"
#include "net/file_downloader.h"
#include "tests/app/preferences_fixture.h"
#include "tests/support/net/running_http_context.h"
#include "tests/support/temp_folder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace tolvin::test
{
/** An update job whose helper, free-space query and thread start a test
    scripts; it records the installers it was asked to run. */
class ScriptedUpdateJob : public UpdateJob
{
public:
    using UpdateJob::UpdateJob;

    /** The installers' results in turn; success once they run out. */
    std::vector<std::error_code> installerResults;
    std::error_code helperError;
    std::optional<std::uint64_t> contentFolderSpace;
    std::optional<std::uint64_t> artifactsFolderSpace;
    bool threadsFailToStart = false;
    /** The folder whose space artifactsFolderSpace scripts. */
    juce::File artifactsFolderOfProduct;

    /** The installers run so far, as full paths. */
    std::vector<std::string> installersRun() const;
    int helperStarts() const;

protected:
    std::error_code runInstaller (const juce::File& installer) override;
    std::error_code ensureHelper() override;
    std::uint64_t availableBytes (const juce::File& folder) override;
    void startDetachedThread (UniqueFunction<void()> body) override;

private:
    mutable std::mutex lock;
    std::vector<std::string> ran;
    int starts = 0;
};

/** Passes every request on to the context and keeps the URLs sent, in order. */
class RecordingHttpContext : public HttpContext
{
public:
    explicit RecordingHttpContext (HttpContext& contextToUse) : context (contextToUse) {}

    void send (HttpRequest&& request, ReplyCallback callback, std::stop_token stop = {}) override;
    HttpReply sendSync (HttpRequest&& request) override;
    void setBearerToken (std::string_view url, std::string_view token) override;

    /** "METHOD URL" of every request sent, oldest first. */
    std::vector<std::string> sent() const;

private:
    HttpContext& context;
    mutable std::mutex lock;
    std::vector<std::string> urls;
};

/** A product "Aurora Keys" whose folders lie in temporary folders, its
    artifacts served by the stand-in, and the program's HTTP context and file
    downloader to fetch them. A job is driven step by step on the test's thread
    as a pool thread would. */
class UpdateJobAgainstStandin : public PreferencesFolders, public StandinHttp
{
protected:
    UpdateJobAgainstStandin();
    ~UpdateJobAgainstStandin() override;

    /** Serves the bytes as an artifact (an installer with a signature beside it
        unless told not to) and returns its record. */
    cloud::Artifact serve (int id, const juce::String& destination, const std::string& bytes, bool executable,
                           bool signedFile = true);

    /** The plan for the artifacts over the manifest's refreshed entries. */
    InstallPlan planFor (const std::vector<cloud::Artifact>& artifacts);

    /** A job over the plan's lists; its progress and result land in the members below. */
    std::unique_ptr<ScriptedUpdateJob> makeJob (InstallPlan plan);

    /** Runs the job's steps, sleeping until each asks to run, until it returns
        false; afterStep runs after each step. False when it took over a minute. */
    bool drive (UpdateJob& job, const std::function<void()>& afterStep = {});

    /** What the job ended with: "completed", "cancelled" or the errors' names joined by " ". */
    std::string resultText() const;

    ArtifactManifest::Files recordedFiles();
    juce::File content() const { return preferences.getContentDirectory(); }
    juce::File artifacts() const { return preferences.getArtifactsFolder(); }
    int requestsTo (const std::string& service, const std::string& method) const;

    static std::string pseudoBytes (std::size_t size, char seed);

    /** What the jobs send through; the downloader uses http itself. */
    RecordingHttpContext jobHttp { http };
    WorkerThreadPool pool { 2 };
    std::unique_ptr<DownloadsRecord> record;
    std::unique_ptr<FileDownloader> downloader;
    ProductPreferences preferences;
    std::vector<juce::var> catalogueArtifacts;

    std::mutex resultLock;
    std::vector<ProductJob::Progress> progress;
    std::optional<ProductJob::Result> result;
};
} // namespace tolvin::test
