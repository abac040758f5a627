#include "app/content_folder.h"

#include "app/artifact_manifest.h"

#include <optional>

namespace tolvin
{
namespace
{
    /** Whether the folder's tree holds anything that is not a folder; hidden
        entries count, folders without files do not. */
    bool holdsAnyFile (const juce::File& folder)
    {
        for ([[maybe_unused]] const auto& entry : juce::RangedDirectoryIterator (
                 folder, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::noCycles))
            return true;
        return false;
    }

    /** The folder's nearest existing ancestor, starting at its parent; none
        when the climb reaches a path that is its own parent (the root, or an
        empty path) without finding one. */
    std::optional<juce::File> nearestExistingAncestor (const juce::File& folder)
    {
        for (auto path = folder;;)
        {
            const auto parent = path.getParentDirectory();
            if (parent == path)
                return std::nullopt;
            if (parent.exists())
                return parent;
            path = parent;
        }
    }

    ContentFolderResult record (ProductPreferences& preferences, const juce::File& folder)
    {
        return recordContentFolder (preferences, folder) ? ContentFolderResult::success
                                                         : ContentFolderResult::errorWriteProtected;
    }
} // namespace

bool recordContentFolder (ProductPreferences& preferences, const juce::File& folder)
{
    const auto before = preferences.common;
    ProductPreferences::Modifier modifier (preferences);
    modifier.setContentDirectory (folder);
    if (modifier.commit())
        return true;

    // A failed write has already taken the copies into the preferences.
    preferences.common = before;
    return false;
}

ContentFolderResult chooseContentFolder (ProductPreferences& preferences, const juce::File& folder)
{
    if (folder.exists())
    {
        if (! folder.isDirectory())
            return ContentFolderResult::errorNotADirectory;
        if (holdsAnyFile (folder))
            return ContentFolderResult::errorExistsAndNotEmpty;
        if (! folder.hasWriteAccess())
            return ContentFolderResult::errorWriteProtected;
    }
    else
    {
        const auto ancestor = nearestExistingAncestor (folder);
        if (! ancestor || ! ancestor->hasWriteAccess())
            return ContentFolderResult::errorWriteProtected;
    }
    return record (preferences, folder);
}

ContentFolderResult chooseExistingContentFolder (ProductPreferences& preferences, const juce::File& folder)
{
    if (! folder.exists())
        return ContentFolderResult::errorDoesNotExist;
    if (! folder.isDirectory())
        return ContentFolderResult::errorNotADirectory;

    ArtifactManifest manifest (preferences);
    if (! ArtifactManifest::looksInstalled (manifest.refresh(), folder))
        return ContentFolderResult::errorContentNotFound;
    return record (preferences, folder);
}
} // namespace tolvin
