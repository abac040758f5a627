#pragma once

#include "app/cloud_records.h"
#include "app/products_broadcaster.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <system_error>
#include <vector>

/** The short English texts and state names with which the product lists show
    a product to the scripts. Every function is pure and may run on any thread;
    sizes use decimal units (1kB is 1000 bytes). */
namespace tolvin
{
/** A product's state as the lists show it. */
struct ProductStatusText
{
    /** The product status name ("upToDate" ...); empty for no status. */
    juce::String name;
    /** The sentence under the product's name ("v1.2.0 installed and up to date"). */
    juce::String detail;

    bool operator== (const ProductStatusText&) const = default;
};

/** A product's install or uninstall job as the lists show it. */
struct JobStatusText
{
    /** The install status name ("installing" ...); empty without a job. */
    juce::String name;
    /** The job's sentence ("v1.2.0 installing 1.25GB: 45.3%"); empty for a failed job. */
    juce::String detail;
    /** The failed job's error names ("Install_DownloadFail,Install_DiskFull"); else empty. */
    juce::String errorNames;

    bool operator== (const JobStatusText&) const = default;
};

/** "1.25GB", "3MB", "999kB": TB and GB with two decimals, MB and kB rounded
    down; anything under 1000 bytes shows as "1kB". */
juce::String formatByteSize (std::uint64_t bytes);

/** " (1.25GB)": the size in parentheses after a blank; empty under 1000 bytes. */
juce::String formatSizeSuffix (std::uint64_t bytes);

/** "1.25GB: 45.3%", or only "45.3%" when the byte count is 0. */
juce::String formatProgress (double percent, std::uint64_t bytes);

/** "v1.2.0" for a stable or unknown tier, "v1.2.0 (beta)" for another; empty
    for an empty version. */
juce::String formatVersion (const juce::String& version, cloud::Tier tier);

/** The prefix, a blank and the text; without a prefix the text with its first
    character in upper case. */
juce::String prefixOrCapitalise (const juce::String& prefix, const juce::String& text);

/** "v1.1.0 update available (1.25GB). v1.0.0 installed." from the bytes still
    to download and the two formatted versions. */
juce::String formatUpdateAvailable (std::uint64_t bytes, const juce::String& installedVersion,
                                    const juce::String& availableVersion);

/** The errors' messages, sorted by category and value, each once, joined by
    commas; "Unknown" for no errors. */
juce::String joinErrorNames (const std::vector<std::error_code>& errors);

/** The product status name and detail of the entry's status. */
ProductStatusText makeProductStatusText (const ProductEntry& entry);

/** The install status name, detail and error names of the entry's job. */
JobStatusText makeJobStatusText (const ProductEntry& entry);
} // namespace tolvin
