/*
 * Works out what a release needs by comparing its artifacts with a product's manifest entries,
 * matched by destination path and judged by hash. makeInstallPlan() first walks the artifacts,
 * sorting each into rerun, in place or download and collecting the wanted paths. Only then can it
 * walk the recorded entries, because isObsolete() needs the complete set of paths.
 */
#include "app/install_plan.h"

#include "app/plain_relative_path.h"

#include <algorithm>
#include <set>
#include <string>

namespace tolvin
{
namespace
{
    using Status = ArtifactManifest::Status;

    bool isForThisMachine (cloud::Platform platform)
    {
        return platform == cloud::ownPlatform || platform == cloud::Platform::any;
    }

    ArtifactDownload downloadOf (const cloud::Artifact& artifact, const juce::String& apiBase)
    {
        const auto url = apiBase + "/artifacts/" + artifact.id.toDashedString().toLowerCase() + "/actions/download";
        return { artifact.destinationPath, CurlUrl (url.toStdString()), artifact.size, artifact.sha256,
                 artifact.isExecutable };
    }

    /** Whether the recorded entry stands for the artifact in place. */
    bool isInPlace (const ArtifactManifest::Entry& entry, const cloud::Artifact& artifact)
    {
        // The hash ties the entry to this release: a file at the same path with other content is
        // not in place and is fetched again.
        return (entry.status == Status::content || entry.status == Status::completedInstaller)
               && entry.hash == artifact.sha256;
    }

    /** What is left of the artifact to fetch: an interrupted download of the
        same file keeps the bytes it holds. */
    std::uint64_t bytesLeft (const ArtifactManifest::Entry* entry, const cloud::Artifact& artifact)
    {
        // With 400 of 1000 bytes recorded, 600 are left. The size test also keeps the unsigned
        // subtraction from wrapping: an entry that already records 1000 or more counts for
        // nothing, and the full size is due.
        if (entry != nullptr && entry->status == Status::downloadTarget && entry->hash == artifact.sha256
            && entry->size < artifact.size)
            return artifact.size - entry->size;
        return artifact.size;
    }

    InstallPlan::ContentState contentStateOf (const ArtifactManifest::Files& files)
    {
        const auto count = [&] (Status status) {
            return std::count_if (files.begin(), files.end(),
                                  [&] (const auto& item) { return item.second.status == status; });
        };
        // Paused outranks the missing files: one failed installer decides the state even when
        // other entries are missing.
        if (count (Status::failedInstaller) != 0 || count (Status::downloadTarget) != 0)
            return InstallPlan::ContentState::paused;
        // Three content entries and one missing give partial; one missing without content gives
        // absent. An empty manifest has no missing entry and ends at none.
        if (count (Status::missing) != 0)
            return count (Status::content) != 0 ? InstallPlan::ContentState::partial
                                                : InstallPlan::ContentState::absent;
        return InstallPlan::ContentState::none;
    }
} // namespace

bool releaseRunsHere (const cloud::Iteration& release)
{
    return std::any_of (release.platforms.begin(), release.platforms.end(), isForThisMachine);
}

std::vector<cloud::Artifact> artifactsForThisPlatform (const cloud::ProductOwned& owned)
{
    std::vector<cloud::Artifact> artifacts;
    for (const auto& artifact : owned.artifacts)
        if (isForThisMachine (artifact.platform))
            artifacts.push_back (artifact);
    return artifacts;
}

InstallPlan makeInstallPlan (ArtifactManifest::Files files, const std::vector<cloud::Artifact>& artifacts,
                             const juce::String& apiBase, bool installed)
{
    InstallPlan plan;
    std::set<juce::String> wanted;
    std::set<juce::Uuid> downloaded, rerun;

    for (const auto& artifact : artifacts)
    {
        plan.releaseSize += artifact.size;
        wanted.insert (artifact.destinationPath);
        const auto found = files.find (artifact.destinationPath);
        const auto* entry = found != files.end() ? &found->second : nullptr;

        if (entry != nullptr && entry->status == Status::failedInstaller)
        {
            if (rerun.insert (artifact.id).second)
            {
                auto download = downloadOf (artifact, apiBase);
                // A failed installer is treated as an executable whatever the release's flag says,
                // because targetOf() picks the artifacts folder by it.
                download.isExecutable = true;
                plan.installersToRerun.push_back (std::move (download));
            }
            continue;
        }

        // The order matters: the ID is inserted only when this artifact is not in place, so an
        // artifact in place does not use up its ID. An ID that is already queued adds neither a
        // second download nor more bytes.
        if ((entry != nullptr && isInPlace (*entry, artifact)) || ! downloaded.insert (artifact.id).second)
            continue;

        plan.downloads.push_back (downloadOf (artifact, apiBase));
        plan.bytesToDownload += bytesLeft (entry, artifact);
    }

    plan.contentState = contentStateOf (files);
    for (const auto& [key, entry] : files)
    {
        plan.recordedSize += entry.size;
        // The keys of the map are unique, so each path is listed once.
        if (ArtifactManifest::isObsolete (entry, wanted))
            plan.filesToDelete.push_back (key);
    }

    // Without the last test, a release with no artifacts for this machine would pass all the
    // others and count as ready to complete.
    plan.readyToComplete = ! installed && plan.downloads.empty() && plan.installersToRerun.empty()
                           && plan.filesToDelete.empty() && ! artifacts.empty();
    return plan;
}

std::optional<juce::File> targetOf (const ArtifactDownload& download, const juce::File& contentFolder,
                                    const juce::File& artifactsFolder)
{
    return fileInsideFolder (download.isExecutable ? artifactsFolder : contentFolder, download.destinationPath);
}
} // namespace tolvin
