#pragma once

#include "app/artifact_manifest.h"
#include "app/preferences.h"
#include "app/product_job.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <set>
#include <system_error>
#include <variant>
#include <vector>

namespace tolvin
{
/** Removes a product: runs, through the privileged helper, the uninstaller of
    every uninstall package its installers left, then deletes the content files
    its manifest recorded, one item at a time, and last its artifacts folder and
    the folders those deletions left empty. Each item gets an equal share of
    the minimum duration (the first at once, the finish a share after the
    last), so that the progress the user sees moves smoothly; the percent never
    shows less than 1 nor more than 100 while the job runs.

    Only what the manifest recorded goes, each file checked to lie inside the
    content folder with links resolved: the content folder may be one the user
    chose, so it is never deleted with whatever else it holds. Of the "*.tmp"
    files found there only the part files of recorded downloads go. A job
    stopped before its first run deletes nothing.

    Progress counts items (packages and files); bytes stay 0. The result is the
    errors collected, else completed, or cancelled when stopped. Every member
    but the stop flag belongs to the pool thread that runs the job. */
class UninstallJob : public ProductJob
{
public:
    /** The minimum duration the library gives an uninstall. */
    static constexpr double defaultMinimumDurationSeconds = 3.0;

    /** What the package lookup gives: the packages' names, or why there are none. */
    using Packages = std::variant<juce::StringArray, std::error_code>;

    /** name is the product's bundle identifier, which names its uninstall
        packages; the folders and the manifest come from the preferences. */
    UninstallJob (const juce::Uuid& productId, juce::String name, const ProductPreferences& preferences,
                  ProgressCallback onProgress, CompletionCallback onCompletion,
                  double minimumDurationSeconds = defaultMinimumDurationSeconds);

    bool run() override;

    /** Soon after an item's time comes, or the next progress report's, so that
        the waits between items leave the pool thread free. */
    std::int64_t getNextRunTime (std::int64_t now) override;

    void requestStop() override;

    /** Whether the package folder belongs to the product: its name is the
        bundle identifier exactly, or the identifier followed by "_" and more,
        so that "com.x.synth" never takes "com.x.synth2"'s packages. */
    static bool isPackageOf (const juce::String& packageName, const juce::String& bundleId);

protected:
    /** Runs the package's uninstaller through the helper and waits for its end;
        the helper status mapped to an uninstall error. */
    virtual std::error_code runUninstaller (const juce::String& packageName);

    /** The uninstall packages whose folder names begin with the name. */
    virtual Packages findUninstallPackages (const juce::String& name);

    /** Makes sure the helper runs; the failure status mapped to an uninstall error. */
    virtual std::error_code ensureHelper();

private:
    /** Remembers when something last happened, to space the next one out. */
    class TimeMark
    {
    public:
        /** Whether less than the interval has passed since the mark; when not,
            the mark moves to now (an unset mark is set and is never too soon). */
        bool tooSoon (std::int64_t now, std::int64_t intervalNs);
        /** When the interval since the mark ends; now when the mark is unset. */
        std::int64_t dueTime (std::int64_t now, std::int64_t intervalNs) const;
        /** Nanoseconds since the mark; 0 when unset. */
        std::int64_t elapsed (std::int64_t now) const;

    private:
        std::optional<std::int64_t> mark;
    };

    bool begin();
    void uninstallLastPackage();
    void deleteLastFile();
    bool finish (bool stopped);
    void removeEmptiedFolders();
    /** Reports the items done, plus extra percent; unless forced, at most every 33 ms. */
    void reportItems (bool forced, double extra);
    int itemsTotal() const noexcept;
    int itemsLeft() const noexcept;

    const juce::String name;
    const juce::File contentFolder;
    const juce::File artifactsFolder;
    ArtifactManifest manifest;

    /** Relative to the content folder; handled from the end, like packages. */
    std::vector<juce::String> filesToDelete;
    juce::StringArray packages;
    /** Full paths of the folders between deleted files and the content
        folder: those left empty go at the end. */
    std::set<juce::String> emptiedFolderCandidates;
    int filesTotal = 0;
    int packagesTotal = 0;
    int packagesDone = 0;
    int filesDone = 0;

    TimeMark lastProgress;
    TimeMark lastItem;
    const std::int64_t minimumDurationMs;
    std::int64_t itemIntervalMs = 0;
    /** When the job wants to run again; asked from the pool's threads. */
    std::atomic<std::int64_t> nextRunTime { 0 };

    std::atomic<bool> stopRequested { false };
    bool started = false;
    Errors errors;
};
} // namespace tolvin
