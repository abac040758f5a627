/*
 * Uninstalls a product as a pool job that works in short steps: a call of run handles at most one
 * item, reports, and sets the time of the next call. The first call builds two work lists from the
 * manifest and the package lookup. Later calls empty them from the end, packages before files, and
 * then the leftover folders are cleaned up and the result goes out. An item that fails adds to the
 * errors and the job goes on. Once run has returned false the job is complete and must not be run
 * again.
 */
#include "app/uninstall_job.h"

#include "app/helper_client.h"
#include "app/install_errors.h"
#include "app/plain_relative_path.h"
#include "foundation/known_folders.h"
#include "foundation/logging.h"
#include "net/call_guarded.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <utility>

namespace tolvin
{
namespace
{
    using Status = ArtifactManifest::Status;

    constexpr std::int64_t nsPerMs = 1'000'000;
    /** Progress reports between items come at most this often. */
    constexpr std::int64_t progressIntervalNs = 33 * nsPerMs;
    // Only the length counts here: begin cuts four characters off a fragment's path, so that
    // "a/pad.bin.tmp" goes when the manifest's list also has "a/pad.bin".
    constexpr std::string_view partFileSuffix = ".tmp";

    /** The path, when it names a folder itself (not a link to one). */
    bool isRealFolder (const std::filesystem::path& path)
    {
        std::error_code error;
        return std::filesystem::is_directory (std::filesystem::symlink_status (path, error));
    }

    /** Removes the folder when it is one and holds nothing; never anything inside it. */
    void removeIfEmptyFolder (const juce::File& folder)
    {
        const std::filesystem::path path (folder.getFullPathName().toStdString());
        std::error_code error;
        // A folder that cannot be read stays. Should something be put in after the check, remove
        // fails on the folder that is no longer empty, and the failure is ignored.
        if (isRealFolder (path) && std::filesystem::is_empty (path, error) && ! error)
            std::filesystem::remove (path, error);
    }

    /** Whether anything, a dangling link included, lies at the path. */
    bool somethingAt (const juce::File& file)
    {
        std::error_code error;
        return std::filesystem::symlink_status (file.getFullPathName().toStdString(), error).type()
               != std::filesystem::file_type::not_found;
    }
} // namespace

// A refused call leaves the mark alone, so frequent asking does not put the next event off. With a
// 33 ms interval and the mark at 0, a call at 20 ms is too soon; one at 40 ms is not and moves the
// mark to 40.
bool UninstallJob::TimeMark::tooSoon (std::int64_t now, std::int64_t intervalNs)
{
    if (mark && now - *mark < intervalNs)
        return true;
    mark = now;
    return false;
}

std::int64_t UninstallJob::TimeMark::dueTime (std::int64_t now, std::int64_t intervalNs) const
{
    return mark ? *mark + intervalNs : now;
}

std::int64_t UninstallJob::TimeMark::elapsed (std::int64_t now) const
{
    return mark ? now - *mark : 0;
}

UninstallJob::UninstallJob (const juce::Uuid& id, juce::String bundleId, const ProductPreferences& preferences,
                            ProgressCallback onProgress, CompletionCallback onCompletion, double minimumDurationSeconds)
    : ProductJob (id, std::move (onProgress), std::move (onCompletion)), name (std::move (bundleId)),
      contentFolder (preferences.getContentDirectory()), artifactsFolder (preferences.getArtifactsFolder()),
      manifest (preferences), minimumDurationMs (static_cast<std::int64_t> (minimumDurationSeconds * 1000.0))
{
}

bool UninstallJob::isPackageOf (const juce::String& packageName, const juce::String& bundleId)
{
    return packageName == bundleId || packageName.startsWith (bundleId + "_");
}

std::error_code UninstallJob::runUninstaller (const juce::String& packageName)
{
    return uninstallErrorFromHelperStatus (runUninstallerThroughHelper (packageName));
}

UninstallJob::Packages UninstallJob::findUninstallPackages (const juce::String& prefix)
{
    return tolvin::findUninstallPackages (prefix);
}

std::error_code UninstallJob::ensureHelper()
{
    return uninstallErrorFromHelperStatus (ensureHelperRunning());
}

void UninstallJob::requestStop()
{
    stopRequested = true;
}

// nextRunTime starts at 0 and begin leaves it so, which makes the first two runs due at once.
std::int64_t UninstallJob::getNextRunTime (std::int64_t now)
{
    return std::max (now, nextRunTime.load());
}

bool UninstallJob::run()
{
    if (stopRequested)
    {
        // Items may be gone by now, so a stop takes the same cleanup as a normal end.
        if (started)
            return finish (true);
        // Nothing was examined yet, so nothing is known to be the product's.
        complete (Outcome::cancelled);
        return false;
    }
    if (! started)
        return begin();

    const auto now = LockfreeThreadPool::now();
    const auto itemIntervalNs = itemIntervalMs * nsPerMs;
    // Asking also claims the slot: when this is false the mark has moved to now, so the branches
    // below must handle an item or finish. The mark is still unset on the first call here, which
    // is why the first item does not wait.
    if (lastItem.tooSoon (now, itemIntervalNs))
    {
        const auto elapsedMs = lastItem.elapsed (now) / nsPerMs;
        reportItems (false, static_cast<double> (elapsedMs) / static_cast<double> (itemIntervalMs)
                                / std::max (itemsTotal(), 1) * 100.0);
    }
    else if (itemsLeft() == 0)
    {
        // The last item's interval has passed too, so the whole takes the minimum duration.
        return finish (false);
    }
    else
    {
        if (! packages.isEmpty())
            uninstallLastPackage();
        else
            deleteLastFile();
        reportItems (false, 0.0);
    }

    // now was taken before the item ran, so an item's own time counts towards its interval; one
    // that took longer leaves a due time in the past and the next follows at once.
    nextRunTime = std::min (lastItem.dueTime (now, itemIntervalNs), lastProgress.dueTime (now, progressIntervalNs));
    return true;
}

bool UninstallJob::begin()
{
    const auto files = manifest.refresh();
    for (const auto& [path, entry] : files)
    {
        switch (entry.status)
        {
            case Status::content:
            case Status::failedInstaller: filesToDelete.push_back (path); break;
            case Status::downloadFragment:
                // Only the part file of a download the manifest recorded; a
                // "*.tmp" of the user's own stays.
                if (files.contains (path.dropLastCharacters (static_cast<int> (partFileSuffix.size()))))
                    filesToDelete.push_back (path);
                break;
            case Status::missing:
            case Status::downloadTarget: manifest.removeFile (childOfFolder (contentFolder, path)); break;
            case Status::unwanted:
            case Status::completedInstaller: break;
        }
    }

    // The lookup goes by the beginning of the name and may bring another product's packages, which
    // isPackageOf filters out. A failed lookup becomes an error of the result, but the files are
    // still deleted.
    auto found = findUninstallPackages (name);
    if (auto* error = std::get_if<std::error_code> (&found))
        errors.push_back (*error);
    else
        for (const auto& package : std::get<juce::StringArray> (found))
            if (isPackageOf (package, name))
                packages.add (package);

    filesTotal = static_cast<int> (filesToDelete.size());
    packagesTotal = packages.size();

    if (filesTotal == 0 && packagesTotal == 0)
    {
        log (LoggerId::general, logErr, "UninstallJob: no files or uninstallers, stopping");
        complete (resultOf (std::move (errors), Outcome::completed));
        return false;
    }

    // Needed for packages alone, since this process deletes the files itself. Asked before the
    // first item, so that a failure ends the job with files and packages still in place.
    if (packagesTotal > 0)
    {
        if (const auto error = ensureHelper())
        {
            log (LoggerId::general, logErr, "UninstallJob: failed to start helper. Code: {}", error.message());
            complete (Errors { error });
            return false;
        }
    }

    // Rounded up, so that the items together take at least the minimum duration.
    const std::int64_t items = filesTotal + packagesTotal;
    // 3000 ms over 7 items gives 3006 / 7 = 429 ms, together 3003 ms; rounding down would give 428
    // and just 2996. items is not 0, as that case has returned above.
    itemIntervalMs = (minimumDurationMs + items - 1) / items;
    reportItems (true, 0.0);
    started = true;
    return true;
}

void UninstallJob::uninstallLastPackage()
{
    const auto package = packages[packages.size() - 1];
    // Off the list before it runs: a failed package is not tried again and counts as handled in
    // the progress.
    packages.remove (packages.size() - 1);

    // A throwing uninstaller says nothing about what it removed, so it is no success.
    std::error_code error = UninstallError::Uninstall_ExecuteErr;
    callGuarded ("UninstallJob: Uninstall", [&] { error = runUninstaller (package); });
    if (error)
    {
        errors.push_back (error);
        log (LoggerId::general, logErr, "UninstallJob: failed to uninstall package: {}", package);
        return;
    }
    log (LoggerId::general, logInfo, "UninstallJob: uninstalled package: {}", package);
    ++packagesDone;
}

void UninstallJob::deleteLastFile()
{
    const auto relativePath = filesToDelete.back();
    filesToDelete.pop_back();

    // Checked now rather than at the beginning, so that a link put in meanwhile is seen.
    const auto inside = fileInsideFolder (contentFolder, relativePath);
    const auto file = inside.value_or (childOfFolder (contentFolder, relativePath));
    std::error_code error;
    // A file that is already gone gives no error here and so counts as deleted.
    if (inside)
        std::filesystem::remove (file.getFullPathName().toStdString(), error);
    if (! inside || error)
    {
        errors.push_back (! inside || somethingAt (file) ? UninstallError::Uninstall_DiskAccessFail
                                                         : UninstallError::Uninstall_FileMissing);
        log (LoggerId::general, logErr, "UninstallJob: failed to delete content file: {}", file.getFullPathName());
        return;
    }

    // After the deletion, so that a file that could not be removed keeps its record.
    manifest.removeFile (file);
    log (LoggerId::general, logInfo, "UninstallJob: deleted content file: {}", file.getFullPathName());
    ++filesDone;
    // For /C/a/b/x in the content folder /C this adds /C/a/b and /C/a; the content folder is no
    // child of itself, so the walk ends there.
    for (auto folder = file.getParentDirectory(); folder.isAChildOf (contentFolder);
         folder = folder.getParentDirectory())
        emptiedFolderCandidates.insert (folder.getFullPathName());
}

bool UninstallJob::finish (bool stopped)
{
    // Read again after the uninstallers and deletions. Without a successful uninstaller the
    // completed installers' records stay.
    const auto files = manifest.refresh();
    if (packagesDone > 0)
        for (const auto& [path, entry] : files)
            if (entry.status == Status::completedInstaller)
                manifest.removeFile (childOfFolder (contentFolder, path));

    // With false, links in the folder are removed, not followed. This goes before the emptied
    // folders, since an artifacts folder inside the content folder would otherwise keep that one
    // from being empty.
    artifactsFolder.deleteRecursively (false);
    removeEmptiedFolders();

    reportItems (true, 0.0);
    complete (resultOf (std::move (errors), stopped ? Outcome::cancelled : Outcome::completed));
    return false;
}

void UninstallJob::removeEmptiedFolders()
{
    // Deepest first: a folder's path is longer than its parent's.
    std::vector<juce::String> folders (emptiedFolderCandidates.begin(), emptiedFolderCandidates.end());
    std::sort (folders.begin(), folders.end(),
               [] (const juce::String& a, const juce::String& b) { return a.length() > b.length(); });
    for (const auto& folder : folders)
        removeIfEmptyFolder (juce::File (folder));

    // After a failed or skipped file the content folder stays even when empty. With packages alone
    // both counts are 0 and it is tried.
    if (filesDone == filesTotal)
        removeIfEmptyFolder (contentFolder);
}

void UninstallJob::reportItems (bool forced, double extra)
{
    if (! forced && lastProgress.tooSoon (LockfreeThreadPool::now(), progressIntervalNs))
        return;

    const int total = itemsTotal();
    // Failed items count as done too: they have left their lists.
    const int done = total - itemsLeft();
    const double share = total == 0 ? 100.0 : done * 100.0 / total;
    // Between items the percent moves on by the elapsed share of an item, but
    // the wait after the last one shows no more than everything.
    const double percent = std::min (std::max (share, 1.0) + extra, 100.0);
    reportProgress ({ percent, static_cast<std::uint32_t> (total), static_cast<std::uint32_t> (done), 0, 0 });
}

int UninstallJob::itemsTotal() const noexcept
{
    return filesTotal + packagesTotal;
}

int UninstallJob::itemsLeft() const noexcept
{
    return static_cast<int> (filesToDelete.size()) + packages.size();
}
} // namespace tolvin
