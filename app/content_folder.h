#pragma once

#include "app/preferences.h"
#include "app/products_broadcaster.h"

#include <juce_core/juce_core.h>

namespace tolvin
{
// The checks behind a product source's setContentFolder: a product's content
// folder is moved only by recording another one as the common
// "content_directory"; no file is moved or copied, and no listener is told
// (the entries take the folder at the next refresh). When the preferences
// cannot be written the answer is errorWriteProtected and the old folder stays
// recorded, in the files and in the preferences object. Message thread.

/** Records the folder as the product's common "content_directory". False when
    the preferences cannot be written; the preferences object then keeps the
    folder it had, as the files do, so nobody takes the folder as recorded. */
bool recordContentFolder (ProductPreferences& preferences, const juce::File& folder);

/** Records a newly chosen folder for content still to be installed. A path
    that exists must be a folder (else errorNotADirectory) holding no file at
    any depth, hidden ones included (else errorExistsAndNotEmpty), that JUCE
    finds writable; a missing path, which is not made, needs its nearest
    existing ancestor writable. errorWriteProtected when that fails or there
    is no existing ancestor at all (an empty path). */
ContentFolderResult chooseContentFolder (ProductPreferences& preferences, const juce::File& folder);

/** Records a folder that already holds the product's content: the manifest
    of the recorded folder is refreshed, and errorContentNotFound unless the
    folder holds its recorded files with their sizes (ArtifactManifest::looksInstalled).
    errorDoesNotExist for an empty path or one where nothing exists,
    errorNotADirectory where something other than a folder does. */
ContentFolderResult chooseExistingContentFolder (ProductPreferences& preferences, const juce::File& folder);
} // namespace tolvin
