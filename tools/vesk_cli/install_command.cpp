#include "tools/vesk_cli/install_command.h"

#include "app/artifact_manifest.h"
#include "app/fetch_list.h"
#include "app/install_plan.h"
#include "app/preferences.h"
#include "app/product_job_result_text.h"
#include "app/update_job.h"
#include "foundation/worker_thread_pool.h"
#include "net/downloads_record.h"
#include "net/file_downloader.h"
#include "net/web_settings.h"
#include "tools/vesk_cli/signed_in_session.h"
#include "tools/vesk_cli/standard_error_log.h"
#include "tools/vesk_cli/subcommand.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

namespace tolvin::vesk_cli
{
namespace
{
    volatile std::sig_atomic_t interrupted = 0;

    extern "C" void noteInterrupt (int)
    {
        interrupted = 1;
    }

    /** The owned product of the bundle identifier, or why there is none. */
    std::optional<cloud::ProductOwned> findOwned (HttpContext& http, std::string_view bundleId)
    {
        const auto list = cloud::fetchOwnedProducts (http);
        if (const auto* error = std::get_if<std::error_code> (&list))
        {
            std::cerr << "tolvin-vesk-cli: " << error->message() << "\n";
            return std::nullopt;
        }
        for (const auto& owned : std::get<std::vector<cloud::ProductOwned>> (list))
            if (owned.product.bundleId.toStdString() == bundleId)
                return owned;
        std::cerr << "tolvin-vesk-cli: no owned product " << bundleId << "\n";
        return std::nullopt;
    }

    /** "installing 35.2% (12/34 MB)", megabytes of 10^6 bytes. */
    std::string progressLine (const ProductJob::Progress& progress)
    {
        constexpr std::uint64_t megabyte = 1'000'000;
        return "installing " + juce::String (progress.percent, 1).toStdString() + "% ("
               + std::to_string (progress.bytesDone / megabyte) + "/" + std::to_string (progress.totalBytes / megabyte)
               + " MB)";
    }

    /** Where the job's result lands from the pool thread. */
    struct Ending
    {
        std::mutex mutex;
        std::condition_variable arrived;
        std::optional<ProductJob::Result> result;
    };
} // namespace

int installProduct (std::span<const std::string_view> arguments)
{
    sendWarningsToStandardError();
    SignedInSession session;
    if (const auto notSignedIn = session.signIn())
        std::cerr << "tolvin-vesk-cli: " << *notSignedIn << "\n";

    const auto owned = findOwned (session.http(), arguments[0]);
    if (! owned)
        return failure;

    auto preferences =
        ProductPreferences::open (owned->product.name, owned->product.company.name, owned->product.bundleId);
    auto plan = makeInstallPlan (ArtifactManifest (preferences).refresh(), artifactsForThisPlatform (*owned),
                                 juce::String (getWebSettings().apiBase), preferences.isInstalled());

    WorkerThreadPool pool (2);
    DownloadsRecord record;
    record.load();
    Ending ending;
    {
        FileDownloader downloader (session.http(), pool, record);
        std::string lastLine;
        UpdateJob job (
            owned->product.id, preferences, session.http(), downloader, plan.bytesToDownload,
            std::move (plan.filesToDelete), std::move (plan.downloads), std::move (plan.installersToRerun),
            [&lastLine] (const ProductJob::Progress& progress)
            {
                if (auto line = progressLine (progress); line != lastLine)
                    std::cout << (lastLine = std::move (line)) << std::endl;
            },
            [&ending] (ProductJob::Result result)
            {
                const std::scoped_lock lock (ending.mutex);
                ending.result = std::move (result);
                ending.arrived.notify_all();
            });

        // Ctrl-C pauses the downloads rather than killing them, so their partial files are recorded.
        const auto previous = std::signal (SIGINT, noteInterrupt);
        pool.addJob (job);
        {
            std::unique_lock lock (ending.mutex);
            while (! ending.arrived.wait_for (lock, std::chrono::milliseconds (50),
                                              [&] { return ending.result.has_value(); }))
                if (interrupted != 0)
                    job.requestStop();
        }
        pool.removeJob (job, -1);
        std::signal (SIGINT, previous);
    }

    std::cout << resultText (*ending.result) << std::endl;
    if (! std::holds_alternative<ProductJob::Outcome> (*ending.result)
        || std::get<ProductJob::Outcome> (*ending.result) != ProductJob::Outcome::completed)
        return failure;

    ProductPreferences::Modifier modifier (preferences);
    modifier.setVersion (owned->iteration.versionString);
    modifier.setTier (owned->iteration.tier);
    if (! modifier.commit())
    {
        std::cerr << "tolvin-vesk-cli: Install_DiskAccessFail\n";
        return failure;
    }
    return success;
}
} // namespace tolvin::vesk_cli
