/*
 * Uninstalls one owned product as a job on the session's worker pool. The command signs in, checks
 * that the product is installed, then waits on a JobEnding that the job's last callback fills.
 * Only a completed job goes on to change the preferences.
 */
#include "tools/vesk_cli/uninstall_command.h"

#include "app/preferences.h"
#include "app/product_job_result_text.h"
#include "app/uninstall_job.h"
#include "tools/vesk_cli/job_ending.h"
#include "tools/vesk_cli/owned_product.h"
#include "tools/vesk_cli/standard_error_log.h"
#include "tools/vesk_cli/subcommand.h"
#include "tools/vesk_cli/vesk_session.h"

#include <iostream>
#include <string>

namespace tolvin::vesk_cli
{
namespace
{
    std::string progressLine (const ProductJob::Progress& progress)
    {
        return "uninstalling " + juce::String (progress.percent, 1).toStdString() + "% ("
               + std::to_string (progress.done) + "/" + std::to_string (progress.total) + ")";
    }
} // namespace

int uninstallProduct (std::span<const std::string_view> arguments)
{
    sendWarningsToStandardError();
    VeskSession session;
    const auto owned = signInForOwnedProduct (session, arguments[0]);
    if (! owned)
        return failure;

    auto preferences = preferencesOf (*owned);
    if (! preferences.isInstalled())
    {
        std::cerr << "tolvin-vesk-cli: " << owned->product.name << " is not installed\n";
        return failure;
    }

    JobEnding ending;
    std::string lastLine;
    UninstallJob job (
        owned->product.id, owned->product.bundleId, preferences,
        [&lastLine] (const ProductJob::Progress& progress)
        {
            // Reports that read the same are printed once: 33.31 and 33.34 percent at 1 of 3 both
            // give "uninstalling 33.3% (1/3)".
            if (auto line = progressLine (progress); line != lastLine)
                std::cout << (lastLine = std::move (line)) << std::endl;
        },
        [&ending] (ProductJob::Result ended) { ending.deliver (std::move (ended)); });

    auto& pool = session.services.pool;
    pool.addJob (job);
    const auto result = ending.wait();
    // The job and the locals its callbacks refer to live on this stack frame, so the pool must let
    // go of the job before the function returns.
    pool.removeJob (job, -1);

    std::cout << resultText (result) << std::endl;
    if (result != ProductJob::Result (ProductJob::Outcome::completed))
        return failure;

    // A cancelled or failed uninstall has returned by now, so it keeps its recorded version and
    // tier.
    ProductPreferences::Modifier modifier (preferences);
    modifier.setVersion ({});
    modifier.setTier (cloud::Tier::unknown);
    modifier.commit();
    return success;
}
} // namespace tolvin::vesk_cli
