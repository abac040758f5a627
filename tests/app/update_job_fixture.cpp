#include "tests/app/update_job_fixture.h"

#include "app/install_errors.h"
#include "app/product_job_result_text.h"
#include "foundation/code_signature.h"
#include "foundation/lockfree_thread_pool.h"
#include "foundation/sha256_hex.h"

#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

namespace tolvin::test
{
std::vector<std::string> ScriptedUpdateJob::installersRun() const
{
    const std::scoped_lock guard (lock);
    return ran;
}

int ScriptedUpdateJob::helperStarts() const
{
    const std::scoped_lock guard (lock);
    return starts;
}

// Results are matched to runs by position, with the count taken before this run is added. With one
// scripted result, the first installer gets it and the second gets a default error code, which
// means success.
std::error_code ScriptedUpdateJob::runInstaller (const juce::File& installer)
{
    const std::scoped_lock guard (lock);
    const auto turn = ran.size();
    ran.push_back (installer.getFullPathName().toStdString());
    return turn < installerResults.size() ? installerResults[turn] : std::error_code();
}

std::error_code ScriptedUpdateJob::ensureHelper()
{
    const std::scoped_lock guard (lock);
    ++starts;
    return helperError;
}

// Every folder other than the product's artifacts folder gets the content folder figure. A
// scripted zero still counts as scripted; only an unset value falls through to the real disk
// query.
std::uint64_t ScriptedUpdateJob::availableBytes (const juce::File& folder)
{
    const auto& scripted = folder == artifactsFolderOfProduct ? artifactsFolderSpace : contentFolderSpace;
    return scripted ? *scripted : UpdateJob::availableBytes (folder);
}

void ScriptedUpdateJob::startDetachedThread (UniqueFunction<void()> body)
{
    // Throws the same error std::thread raises when the system has no threads left, and the body
    // is never run.
    if (threadsFailToStart)
        throw std::system_error (std::make_error_code (std::errc::resource_unavailable_try_again));
    UpdateJob::startDetachedThread (std::move (body));
}

void RecordingHttpContext::send (HttpRequest&& request, ReplyCallback callback, std::stop_token stop)
{
    {
        // The URL has to be noted before the request is moved from. The lock ends with this block,
        // so a callback arriving during send can call sent() without finding it held.
        const std::scoped_lock guard (lock);
        urls.push_back ((request.method == HttpRequest::Method::Post ? "POST " : "other ") + request.url.toString());
    }
    context.send (std::move (request), std::move (callback), std::move (stop));
}

// Synchronous requests are passed on without being recorded, so sent() lists only those made
// through send().
HttpReply RecordingHttpContext::sendSync (HttpRequest&& request)
{
    return context.sendSync (std::move (request));
}

void RecordingHttpContext::setBearerToken (std::string_view url, std::string_view token)
{
    context.setBearerToken (url, token);
}

std::vector<std::string> RecordingHttpContext::sent() const
{
    const std::scoped_lock guard (lock);
    return urls;
}

UpdateJobAgainstStandin::UpdateJobAgainstStandin()
    : StandinHttp ({ .sample = false }),
      preferences (ProductPreferences::open ("Aurora Keys", "Tolvin", "com.tolvin.aurorakeys"))
{
    signInToApi();
    record = std::make_unique<DownloadsRecord> (temp / "downloads.json");
    record->load();
    downloader = std::make_unique<FileDownloader> (http, pool, *record);

    ProductPreferences::Modifier modifier (preferences);
    modifier.setContentDirectory (temp / "content");
    EXPECT_TRUE (modifier.commit());
}

UpdateJobAgainstStandin::~UpdateJobAgainstStandin()
{
    // Goes first, while the record, HTTP context and pool it was given still exist, whatever order
    // the members are declared in.
    downloader.reset();
}

cloud::Artifact UpdateJobAgainstStandin::serve (int id, const juce::String& destination, const std::string& bytes,
                                                bool executable, bool signedFile)
{
    cloud::Artifact artifact;
    // The id is written in hex here but in decimal in the file name: id 10 gives a UUID ending in
    // 00000000000a and the file artifact-10.bin. Ids must differ between calls, or the later bytes
    // replace the earlier file.
    artifact.id = juce::Uuid ("6a0c0000-0000-4000-8000-" + juce::String::toHexString (id).paddedLeft ('0', 12));
    artifact.destinationPath = destination;
    artifact.size = bytes.size();
    artifact.sha256 = *sha256 (bytes.data(), bytes.size());
    artifact.isExecutable = executable;

    const auto name = "artifact-" + juce::String (id) + ".bin";
    const auto file = standin.dataFolder().getChildFile ("files").getChildFile (name);
    EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    // Only executables get a signature file; signedFile has no effect on other artifacts.
    if (executable && signedFile)
    {
        EXPECT_TRUE (signatureFileOf (file).replaceWithText ("signature of " + name));
    }

    auto* entry = new juce::DynamicObject();
    entry->setProperty ("id", artifact.id.toDashedString());
    entry->setProperty ("file", name);
    catalogueArtifacts.emplace_back (entry);

    // The catalogue is rewritten whole on each call from all artifacts served so far, so earlier
    // ones stay listed.
    auto* owned = new juce::DynamicObject();
    owned->setProperty (
        "artifacts", juce::Array<juce::var> (catalogueArtifacts.data(), static_cast<int> (catalogueArtifacts.size())));
    auto* catalogue = new juce::DynamicObject();
    catalogue->setProperty ("owned", juce::Array<juce::var> { juce::var (owned) });
    EXPECT_TRUE (standin.dataFolder()
                     .getChildFile ("catalogue.json")
                     .replaceWithText (juce::JSON::toString (juce::var (catalogue))));
    return artifact;
}

// Builds a fresh manifest from the preferences each time, so a second plan starts from what an
// earlier job recorded there.
InstallPlan UpdateJobAgainstStandin::planFor (const std::vector<cloud::Artifact>& artifacts)
{
    ArtifactManifest manifest (preferences);
    return makeInstallPlan (manifest.refresh(), artifacts, standin.api(), preferences.isInstalled());
}

// Clears the previous job's progress and result without taking the lock, so that job must have
// finished reporting. The callbacks capture this fixture, which therefore has to outlive the job.
std::unique_ptr<ScriptedUpdateJob> UpdateJobAgainstStandin::makeJob (InstallPlan plan)
{
    progress.clear();
    result.reset();
    auto job = std::make_unique<ScriptedUpdateJob> (
        juce::Uuid(), preferences, jobHttp, *downloader, plan.bytesToDownload, std::move (plan.filesToDelete),
        std::move (plan.downloads), std::move (plan.installersToRerun),
        [this] (const ProductJob::Progress& record)
        {
            const std::scoped_lock guard (resultLock);
            progress.push_back (record);
        },
        [this] (ProductJob::Result ending)
        {
            const std::scoped_lock guard (resultLock);
            result = std::move (ending);
        });
    job->artifactsFolderOfProduct = artifacts();
    return job;
}

// Plays the part of a job scheduler on the calling thread: runs a step, then sleeps until the
// job's next run time. Returns true once run() asks for no further step, and false after about a
// minute. The limit is checked only between steps, so a step that blocks is not cut short.
// afterStep is also called after the last step.
bool UpdateJobAgainstStandin::drive (UpdateJob& job, const std::function<void()>& afterStep)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes (1);
    for (;;)
    {
        const auto again = job.run();
        if (afterStep)
            afterStep();
        if (! again)
            return true;
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        const auto now = LockfreeThreadPool::now();
        const auto next = job.getNextRunTime (now);
        if (next > now)
            std::this_thread::sleep_for (std::chrono::nanoseconds (next - now));
    }
}

// Reads the result without the lock, so call it once the job has ended.
std::string UpdateJobAgainstStandin::resultText() const
{
    return result ? tolvin::resultText (*result) : "(none)";
}

ArtifactManifest::Files UpdateJobAgainstStandin::recordedFiles()
{
    return ArtifactManifest (preferences).getFiles();
}

int UpdateJobAgainstStandin::requestsTo (const std::string& service, const std::string& method) const
{
    int count = 0;
    for (const auto& request : standin.requests())
        count += request.service == service && request.method == method ? 1 : 0;
    return count;
}

// Repeatable filler whose pattern repeats every 251 bytes. With seed 'a' (97) the first values are
// 97, 97 + 138 = 235 and 97 + 25 = 122, each narrowed to a char.
std::string UpdateJobAgainstStandin::pseudoBytes (std::size_t size, char seed)
{
    std::string bytes (size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char> (seed + (i * 7919) % 251);
    return bytes;
}
} // namespace tolvin::test
