/*
 * Turns a product entry into the texts shown for it: one for its status and one for the job
 * running on it. Both start from a version text such as "v2.0", built by formatVersion, and put it
 * before a lower-case phrase with prefixOrCapitalise, which capitalises the phrase when there is
 * no version. Sizes and progress come from the shared byte formatter. Results pair an identifier's
 * text with the wording, and the functions keep no state between calls apart from two constant job
 * descriptions.
 */
#include "app/product_display_texts.h"

#include "foundation/logging.h"
#include "foundation/vesk_identifiers.h"

#include <fmt/format.h>

#include <algorithm>

namespace tolvin
{
namespace
{
    // Decimal units, not powers of 1024: 1,000,000 bytes are 1MB.
    constexpr std::uint64_t kilo = 1000;
    constexpr std::uint64_t mega = 1000 * kilo;
    constexpr std::uint64_t giga = 1000 * mega;
    constexpr std::uint64_t tera = 1000 * giga;

    /** Fewer bytes than this are only the last steps of an install: no size is shown. */
    constexpr std::uint64_t smallestShownSize = kilo;

    constexpr auto missingFilesText = "This product may not work correctly as some files could not be found";

    juce::String toText (const std::string& text)
    {
        // The text is read as UTF-8 with its length given, so names and messages outside ASCII
        // survive the conversion.
        return juce::String::fromUTF8 (text.data(), (int)text.size());
    }

    /** The status texts of each alternative; the versions are already formatted. */
    struct ProductStatusTexts
    {
        // A reference, so the visitor must not outlive the entry; makeProductStatusText uses it
        // within a single visit.
        const ProductEntry& entry;
        juce::String installed;
        juce::String available;

        // Neither an identifier nor a text, for a product with nothing to say.
        ProductStatusText operator() (const product_status::None&) const { return {}; }

        ProductStatusText operator() (const product_status::UpToDate&) const
        {
            return { veskIds::upToDate.toString(), prefixOrCapitalise (installed, "installed and up to date") };
        }

        ProductStatusText operator() (const product_status::InstallAvailable& status) const
        {
            // 999 bytes read "ready to complete installation", while 1,000 read "available to
            // download and install (1kB)". The phrases start in lower case because the version may
            // come before them.
            const auto text = status.bytesToDownload < smallestShownSize
                                  ? juce::String ("ready to complete installation")
                                  : "available to download and install" + formatSizeSuffix (status.bytesToDownload);
            return { veskIds::installAvailable.toString(), prefixOrCapitalise (available, text) };
        }

        ProductStatusText operator() (const product_status::UpdateAvailable& status) const
        {
            return { veskIds::updateAvailable.toString(),
                     formatUpdateAvailable (status.bytesToDownload, installed, available) };
        }

        ProductStatusText operator() (const product_status::FreelyAvailable&) const
        {
            return { veskIds::freelyAvailable.toString(),
                     toText (fmt::format ("Get {} now and it's yours forever", entry.product.name)) };
        }

        ProductStatusText operator() (const product_status::NoInstallAvailable&) const
        {
            return { veskIds::noInstallAvailable.toString(), "Platform not supported" };
        }

        ProductStatusText operator() (const product_status::ContentAbsent&) const
        {
            return { veskIds::contentAbsent.toString(), missingFilesText };
        }

        ProductStatusText operator() (const product_status::ContentPartial&) const
        {
            return { veskIds::contentPartial.toString(), missingFilesText };
        }

        ProductStatusText operator() (const product_status::InstallPaused& status) const
        {
            // The full stop is added after the size, so it stays in place when there is none:
            // "v2.0 install paused: resume to finish (5MB)." for 5,000,000 bytes, "v2.0 install
            // paused: resume to finish." below 1,000.
            return { veskIds::installPaused.toString(),
                     prefixOrCapitalise (available, "install paused: resume to finish"
                                                        + formatSizeSuffix (status.bytesToDownload) + ".") };
        }
    };

    /** The names and the verb ("installing", "uninstalling") of one kind of job. */
    struct JobKind
    {
        // The identifiers are held by reference and must live as long as the JobKind, which is
        // static in makeJobStatusText.
        const juce::Identifier& pendingName;
        const juce::Identifier& failedName;
        const juce::Identifier& runningName;
        const char* verb;
    };

    JobStatusText makeText (const JobKind& kind, const JobStatus& status, const juce::String& version)
    {
        // The order of the tests decides: a pending job reads as pending even if it carries
        // errors, and errors win over progress.
        if (status.pending)
            return { kind.pendingName.toString(), prefixOrCapitalise (version, juce::String (kind.verb) + "..."), {} };
        // A failure leaves the second field empty and puts the error names in the third; the other
        // two results do the opposite.
        if (! status.errors.empty())
            return { kind.failedName.toString(), {}, joinErrorNames (status.errors) };
        // With version "v2.0", 12.34 percent and 5,000,000 bytes, an install reads "v2.0
        // installing 5MB: 12.3%".
        const auto progress = formatProgress (status.progress.percent, status.progress.totalBytes);
        return { kind.runningName.toString(),
                 prefixOrCapitalise (version, juce::String (kind.verb) + " " + progress),
                 {} };
    }
} // namespace

juce::String formatByteSize (std::uint64_t bytes)
{
    // The largest unit that fits is used. From GB up there are two decimals, so 1,500,000,000
    // gives "1.50GB". MB and kB use whole-number division, which rounds down: 1,999,999 gives
    // "1MB".
    if (bytes >= tera)
        return toText (fmt::format ("{:.2f}TB", (double)bytes / (double)tera));
    if (bytes >= giga)
        return toText (fmt::format ("{:.2f}GB", (double)bytes / (double)giga));
    if (bytes >= mega)
        return toText (fmt::format ("{}MB", bytes / mega));
    if (bytes >= kilo)
        return toText (fmt::format ("{}kB", bytes / kilo));
    // Anything below 1,000 bytes, zero included, is shown as the smallest unit. formatSizeSuffix
    // returns before this for such sizes, but formatProgress can reach it: 500 bytes at half way
    // read "1kB: 50.0%".
    return "1kB";
}

juce::String formatSizeSuffix (std::uint64_t bytes)
{
    if (bytes < smallestShownSize)
        return {};
    return " (" + formatByteSize (bytes) + ")";
}

juce::String formatProgress (double percent, std::uint64_t bytes)
{
    // A total of zero leaves the size out and shows the percentage alone, such as "12.3%".
    if (bytes == 0)
        return toText (fmt::format ("{:.1f}%", percent));
    return toText (fmt::format ("{}: {:.1f}%", formatByteSize (bytes), percent));
}

juce::String formatVersion (const juce::String& version, cloud::Tier tier)
{
    // No version gives an empty text whatever the tier, with no lone "v". prefixOrCapitalise
    // relies on this to see that there is no prefix.
    if (version.isEmpty())
        return {};
    // An unknown tier is shown like stable, as plain "v2.0"; the others add their name in brackets
    // after the version.
    if (tier == cloud::Tier::unknown || tier == cloud::Tier::stable)
        return "v" + version;
    return toText (fmt::format ("v{} ({})", version, toString (tier)));
}

juce::String prefixOrCapitalise (const juce::String& prefix, const juce::String& text)
{
    if (prefix.isNotEmpty())
        return prefix + " " + text;
    // Takes the first character apart to raise it: "update available" becomes "Update available".
    // An empty text stays empty.
    return text.substring (0, 1).toUpperCase() + text.substring (1);
}

juce::String formatUpdateAvailable (std::uint64_t bytes, const juce::String& installedVersion,
                                    const juce::String& availableVersion)
{
    // 5,000,000 bytes, installed "v1.0" and available "v2.0" give "v2.0 update available (5MB).
    // v1.0 installed."
    return prefixOrCapitalise (availableVersion,
                               "update available" + formatSizeSuffix (bytes) + ". " + installedVersion + " installed.");
}

juce::String joinErrorNames (const std::vector<std::error_code>& errors)
{
    if (errors.empty())
        return "Unknown";

    auto sorted = errors;
    // unique drops only neighbouring duplicates, so the copy is sorted first. The names therefore
    // follow the order of the error codes, not the order in which the errors occurred.
    std::sort (sorted.begin(), sorted.end());
    sorted.erase (std::unique (sorted.begin(), sorted.end()), sorted.end());

    juce::StringArray names;
    for (const auto& error : sorted)
        names.add (toText (error.message()));
    return names.joinIntoString (",");
}

ProductStatusText makeProductStatusText (const ProductEntry& entry)
{
    // Versions are formatted once, before the visit. std::visit needs an overload for each
    // alternative, so a new status does not compile until ProductStatusTexts handles it.
    return std::visit (ProductStatusTexts { entry, formatVersion (entry.installedVersion, entry.installedTier),
                                            formatVersion (entry.availableVersion, entry.availableTier) },
                       entry.status);
}

JobStatusText makeJobStatusText (const ProductEntry& entry)
{
    static const JobKind install { veskIds::installPending, veskIds::installFailed, veskIds::installing, "installing" };
    static const JobKind uninstall { veskIds::uninstallPending, veskIds::uninstallFailed, veskIds::uninstalling,
                                     "uninstalling" };

    // An install names the version being fetched, an uninstall the one being removed.
    if (const auto* job = std::get_if<job_status::Install> (&entry.job))
        return makeText (install, job->status, formatVersion (entry.availableVersion, entry.availableTier));
    if (const auto* job = std::get_if<job_status::Uninstall> (&entry.job))
        return makeText (uninstall, job->status, formatVersion (entry.installedVersion, entry.installedTier));
    // An entry with neither job gives empty texts.
    return {};
}
} // namespace tolvin
