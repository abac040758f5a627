#pragma once

#include "app/artifact_manifest.h"
#include "app/cloud_records.h"
#include "foundation/sha256.h"
#include "net/curl_url.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace tolvin
{
/** One artifact of a release to fetch or to run. */
struct ArtifactDownload
{
    /** Where the release puts it, relative, "/" between components. */
    juce::String destinationPath;
    /** Where its download URL is asked for. */
    CurlUrl url;
    /** Bytes. */
    std::uint64_t size = 0;
    Sha256Digest sha256 {};
    /** An installer, fetched into the artifacts folder and run; else a content
        file, fetched into the content folder. */
    bool isExecutable = false;
};

/** What installing or updating a product to a release takes, from what its
    manifest records. */
struct InstallPlan
{
    /** How complete the content recorded so far is. */
    enum class ContentState : std::int32_t
    {
        none = 0,
        /** Recorded files are missing and none is present. */
        absent = 1,
        /** Some recorded files are missing, others present. */
        partial = 2,
        /** An installer failed or a download was interrupted. */
        paused = 3
    };

    /** To fetch, in the release's order. */
    std::vector<ArtifactDownload> downloads;
    /** Installers that failed before, to run again. */
    std::vector<ArtifactDownload> installersToRerun;
    /** Recorded files the release no longer has, each once. */
    std::vector<juce::String> filesToDelete;
    /** Bytes still to fetch, less those an interrupted download already holds. */
    std::uint64_t bytesToDownload = 0;
    /** The sizes of every recorded entry. */
    std::uint64_t recordedSize = 0;
    /** The sizes of the release's artifacts. */
    std::uint64_t releaseSize = 0;
    /** Every artifact is in place but the product is not recorded as installed. */
    bool readyToComplete = false;
    ContentState contentState = ContentState::none;

    /** Whether carrying the plan out does anything: it is ready to complete,
        or has something to fetch, run again or delete. */
    bool hasWork() const noexcept
    {
        return readyToComplete || ! downloads.empty() || ! installersToRerun.empty() || ! filesToDelete.empty();
    }
};

/** Whether the release has a build for this machine: its platforms hold the own platform or any. */
bool releaseRunsHere (const cloud::Iteration& release);

/** The release's artifacts for this machine, in order: its own platform's and those for any. */
std::vector<cloud::Artifact> artifactsForThisPlatform (const cloud::ProductOwned& owned);

/** The plan for the release's artifacts (already narrowed to this platform)
    over the manifest's refreshed entries. The URL of an artifact is
    "{apiBase}/artifacts/{id as a lower-case UUID}/actions/download"; installed
    is whether the preferences record a version. Touches no file. */
InstallPlan makeInstallPlan (ArtifactManifest::Files files, const std::vector<cloud::Artifact>& artifacts,
                             const juce::String& apiBase, bool installed);

/** The file the artifact is fetched into: its destination path below the
    artifacts folder for an installer, below the content folder otherwise;
    nothing when that path is not plain or leads outside its folder
    (fileInsideFolder). */
std::optional<juce::File> targetOf (const ArtifactDownload& download, const juce::File& contentFolder,
                                    const juce::File& artifactsFolder);
} // namespace tolvin
