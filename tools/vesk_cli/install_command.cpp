/*
 * Signs in, finds the owned product and runs an update job for it on the session's pool, while the
 * command's own thread waits. Product, preferences and plan are settled in that order, since each
 * is built from the one before. The job reports progress through one callback and its end through
 * another, which leaves the result in a JobEnding. Only a completed job reaches the step that
 * records version and tier.
 */
#include "tools/vesk_cli/install_command.h"

#include "app/artifact_manifest.h"
#include "app/install_plan.h"
#include "app/preferences.h"
#include "app/product_display_texts.h"
#include "app/product_job_result_text.h"
#include "app/update_job.h"
#include "net/web_settings.h"
#include "tools/vesk_cli/job_ending.h"
#include "tools/vesk_cli/owned_product.h"
#include "tools/vesk_cli/standard_error_log.h"
#include "tools/vesk_cli/subcommand.h"
#include "tools/vesk_cli/vesk_session.h"

#include <atomic>
#include <csignal>
#include <iostream>
#include <optional>
#include <string>

namespace tolvin::vesk_cli
{
namespace
{
    // Written by the signal handler and read by the waiting thread; a volatile sig_atomic_t is
    // what a handler may portably write. Nothing sets it back to 0.
    volatile std::sig_atomic_t interrupted = 0;

    extern "C" void noteInterrupt (int)
    {
        interrupted = 1;
    }

    /** "installing 35.2% (12/34 MB)", megabytes of 10^6 bytes. */
    std::string progressLine (const ProductJob::Progress& progress)
    {
        constexpr std::uint64_t megabyte = 1'000'000;
        // Megabytes are cut, not rounded: 12'300'000 of 34'900'000 bytes at 35.24 percent gives
        // "installing 35.2% (12/34 MB)".
        return "installing " + juce::String (progress.percent, 1).toStdString() + "% ("
               + std::to_string (progress.bytesDone / megabyte) + "/" + std::to_string (progress.totalBytes / megabyte)
               + " MB)";
    }

} // namespace

int installProduct (std::span<const std::string_view> arguments)
{
    sendWarningsToStandardError();
    VeskSession session;
    const auto owned = signInForOwnedProduct (session, arguments[0]);
    if (! owned)
        return failure;
    // A release with no build for this system has nothing to install here;
    // running its empty plan would record it as installed.
    if (! releaseRunsHere (owned->iteration))
    {
        ProductEntry entry;
        entry.product = owned->product;
        entry.status = product_status::NoInstallAvailable {};
        std::cerr << "tolvin-vesk-cli: " << owned->product.name << ": " << makeProductStatusText (entry).detail << "\n";
        return failure;
    }

    auto preferences = preferencesOf (*owned);
    auto plan = makeInstallPlan (ArtifactManifest (preferences).refresh(), artifactsForThisPlatform (*owned),
                                 juce::String (getWebSettings().apiBase), preferences.isInstalled());

    auto& pool = session.services.pool;
    JobEnding ending;
    std::optional<ProductJob::Result> result;
    {
        std::string lastLine;
        UpdateJob job (
            owned->product.id, preferences, session.services.http, session.services.downloader, plan.bytesToDownload,
            std::move (plan.filesToDelete), std::move (plan.downloads), std::move (plan.installersToRerun),
            [&lastLine] (const ProductJob::Progress& progress)
            {
                if (auto line = progressLine (progress); line != lastLine)
                    std::cout << (lastLine = std::move (line)) << std::endl;
            },
            [&ending] (ProductJob::Result ended) { ending.deliver (std::move (ended)); });

        // Ctrl-C pauses the downloads rather than killing them, so their partial files are recorded.
        const auto previous = std::signal (SIGINT, noteInterrupt);
        pool.addJob (job);
        // After Ctrl-C the stop request is repeated about every 50 ms until the job delivers its
        // own ending. JobEnding calls this with its mutex held, so the callback must not deliver a
        // result itself.
        result = ending.wait (
            [&job]
            {
                if (interrupted != 0)
                    job.requestStop();
            });
        // The result arrives from inside the job's callback, so the job may still be running on
        // the pool thread. It leaves the pool before this block destroys it and the lastLine it
        // refers to.
        pool.removeJob (job, -1);
        std::signal (SIGINT, previous);
    }

    std::cout << resultText (*result) << std::endl;
    // The alternative is tested first because std::get throws when the result holds errors instead
    // of an outcome.
    if (! std::holds_alternative<ProductJob::Outcome> (*result)
        || std::get<ProductJob::Outcome> (*result) != ProductJob::Outcome::completed)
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
