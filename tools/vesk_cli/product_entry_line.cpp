/*
 * Turns a product entry into one line of text: name, status and job, each made by its own helper
 * and joined by two spaces. The status and the job are variants, and the alternative held picks
 * the word and the details after it. Sizes go through one formatter, so they read alike in each
 * status that has one.
 */
#include "tools/vesk_cli/product_entry_line.h"

#include <array>
#include <utility>

namespace tolvin::vesk_cli
{
namespace
{
    /** Bytes in decimal units with two decimals: "1.25GB", "229.38KB", "512B". */
    juce::String sizeText (std::uint64_t bytes)
    {
        constexpr std::array<std::pair<double, const char*>, 3> units {
            { { 1.0e9, "GB" }, { 1.0e6, "MB" }, { 1.0e3, "KB" } }
        };
        // The units run from largest to smallest, so the first one that fits is the right one:
        // 1'250'000'000 gives "1.25GB", 229'380 fails GB and MB and gives "229.38KB", and 512 fits
        // none and falls through to plain bytes.
        for (const auto& [unit, name] : units)
            if (static_cast<double> (bytes) >= unit)
                return juce::String (static_cast<double> (bytes) / unit, 2) + name;
        return juce::String (bytes) + "B";
    }

    juce::String statusText (const ProductEntry& entry)
    {
        using namespace product_status;
        return std::visit (
            [&entry]<typename Status> (const Status& status) -> juce::String
            {
                // Each status compiles only its own branch, so a branch may read bytesToDownload
                // although other statuses lack it. The declared return type keeps literals and
                // strings the same type, as std::visit requires. The last else takes whatever is
                // left: a new alternative needs a branch of its own, or it prints as
                // "installPaused".
                if constexpr (std::is_same_v<Status, None>)
                    return "none";
                else if constexpr (std::is_same_v<Status, UpToDate>)
                    return "upToDate v" + entry.installedVersion;
                else if constexpr (std::is_same_v<Status, InstallAvailable>)
                    return "installAvailable " + sizeText (status.bytesToDownload);
                else if constexpr (std::is_same_v<Status, UpdateAvailable>)
                    return "updateAvailable " + sizeText (status.bytesToDownload) + " v" + entry.installedVersion
                           + " to v" + entry.availableVersion;
                else if constexpr (std::is_same_v<Status, FreelyAvailable>)
                    return "freelyAvailable";
                else if constexpr (std::is_same_v<Status, NoInstallAvailable>)
                    return "noInstallAvailable";
                else if constexpr (std::is_same_v<Status, ContentAbsent>)
                    return "contentAbsent " + sizeText (status.bytesToDownload)
                           + (status.driveAvailable ? "" : " driveUnavailable");
                else if constexpr (std::is_same_v<Status, ContentPartial>)
                    return "contentPartial " + sizeText (status.bytesToDownload);
                else
                    return "installPaused " + sizeText (status.bytesToDownload);
            },
            entry.status);
    }

    /** "installPending", "installing 40.0%", "installFailed Install_DiskFull,Install_DownloadFail". */
    juce::String jobText (const char* pending, const char* running, const char* failed, const JobStatus& job)
    {
        // Errors come before the other two states: a job that stopped at 40 percent with an error
        // prints the failed word and the error names, not "installing 40.0%". The percentage is
        // printed only for a job with no errors that is no longer pending.
        if (! job.errors.empty())
        {
            juce::StringArray names;
            for (const auto& error : job.errors)
                names.add (error.message());
            return juce::String (failed) + " " + names.joinIntoString (",");
        }
        if (job.pending)
            return pending;
        return juce::String (running) + " " + juce::String (job.progress.percent, 1) + "%";
    }

    juce::String jobText (const ProductJobStatus& job)
    {
        if (const auto* install = std::get_if<job_status::Install> (&job))
            return jobText ("installPending", "installing", "installFailed", install->status);
        if (const auto* uninstall = std::get_if<job_status::Uninstall> (&job))
            return jobText ("uninstallPending", "uninstalling", "uninstallFailed", uninstall->status);
        return "none";
    }
} // namespace

std::string describeEntry (const ProductEntry& entry)
{
    return (entry.product.name + "  " + statusText (entry) + "  job " + jobText (entry.job)).toStdString();
}
} // namespace tolvin::vesk_cli
