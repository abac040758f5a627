/*
 * Gives scripts file operations confined to the user directory: test, delete, move, and import
 * through a dialog. The direct operations share one path: refuse empty text, resolve it, check
 * that it lies inside, test what is on the disk, act, and tell the other add-ons if something
 * changed. An import instead returns as soon as its dialog is launched, and finishImport later
 * reports through the script's callbacks. Those callbacks are shared with the dialog's closure, so
 * a state reset or the add-on's destruction must empty them through abandonPendingImports.
 */
#include "scripting/user_files_addon.h"

#include "foundation/file_helpers.h"
#include "scripting/call_lua_safely.h"
#include "scripting/file_dialog_launcher.h"
#include "scripting/lua_function.h"
#include "scripting/lua_require.h"
#include "scripting/lua_text.h"
#include "scripting/move_to_trash.h"
#include "scripting/user_directory_path.h"
#include "scripting/user_files_import.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvin
{
namespace
{
    constexpr const char* emptyPathMessage = "Path is an empty string.";
    constexpr const char* fileOutsideMessage = "File invalid: outside user documents directory";
    constexpr const char* missingTargetMessage = "Target directory must be supplied.";
    constexpr const char* defaultImportTitle = "Import";
    constexpr const char* defaultImportPatterns = "*.*";

    juce::String textOr (const lua::Object& value, const char* fallback)
    {
        const auto text = luaTextOf (value);
        return text.isEmpty() ? juce::String (fallback) : text;
    }

    /** The folders from folder upwards that do not exist yet, the deepest first. */
    juce::Array<juce::File> missingFolders (juce::File folder)
    {
        juce::Array<juce::File> missing;
        // A root folder is its own parent, which ends the loop where nothing exists at all. For
        // "user/a/b" with just "user" on the disk, the result is "user/a/b", then "user/a".
        while (! folder.exists() && folder != folder.getParentDirectory())
        {
            missing.add (folder);
            folder = folder.getParentDirectory();
        }
        return missing;
    }

    /** Removes folders made for a failed move, the deepest first; one that holds
        anything now stays, with those above it. */
    void removeFolders (const juce::Array<juce::File>& folders)
    {
        // deleteFile removes a folder only when it is empty. For one that was never made it
        // returns true, so the loop goes on to the folders above that were.
        for (const auto& folder : folders)
            if (! folder.deleteFile())
                return;
    }

    lua::Table toSequence (lua_State* L, const juce::StringArray& texts)
    {
        auto sequence = lua::Table::create (L, texts.size());
        // Lua sequences count from 1: the text at index 0 goes to key 1.
        for (int i = 0; i < texts.size(); ++i)
            sequence.rawSet (i + 1, texts[i]);
        return sequence;
    }
} // namespace

/** An import waiting for its dialog: where the files go and the script's callbacks,
    which are dropped (and the import abandoned) when their state is reset. */
struct UserFilesAddon::PendingImport
{
    juce::File targetFolder;
    lua::Object onImported;
    lua::Object onError;
    // Tells the dialog's closure, which may still run after a reset, that there is nobody left to
    // report to.
    bool abandoned = false;
};

UserFilesAddon::UserFilesAddon (juce::File directory) : userDirectory (std::move (directory)) {}

UserFilesAddon::~UserFilesAddon()
{
    abandonPendingImports();
}

void UserFilesAddon::beforeUserScriptRuns (const lua::StateView& state, const juce::MemoryBlock&)
{
    // Looked up before the functions are set, since importFilesWithDialog starts there when there
    // is no user directory.
    homeFolder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    const lua::Table internal (requireLuaModule (state, "tolvin.media.user").get ("__internal"));
    // The functions hold the add-on by plain pointer, so it must be alive whenever a script calls
    // one of them.
    internal.set ("exists", lua::Function { [this] (const lua::Object& path)
                                            { return toLuaResults (exists (luaTextOf (path))); } });
    internal.set ("deleteFile", lua::Function { [this] (const lua::Object& path)
                                                { return toLuaResults (deleteFile (luaTextOf (path))); } });
    internal.set ("deleteDirRecursively", lua::Function { [this] (const lua::Object& path) {
                      return toLuaResults (deleteDirRecursively (luaTextOf (path)));
                  } });
    internal.set ("moveFile", lua::Function { [this] (const lua::Object& currentPath, const lua::Object& newPath) {
                      return toLuaResults (moveFile (luaTextOf (currentPath), luaTextOf (newPath)));
                  } });
    internal.set (
        "importFilesWithDialog",
        lua::Function {
            [this] (const lua::Object& target, const lua::Object& title, const lua::Object& patterns,
                    const lua::Object& allowMultiple, const lua::Object& onImported, const lua::Object& onError)
            {
                return toLuaResults (importFilesWithDialog (target, textOr (title, defaultImportTitle),
                                                            textOr (patterns, defaultImportPatterns),
                                                            allowMultiple.isTruthy(), onImported, onError));
            } });
}

void UserFilesAddon::luaStateWillReset (const lua::StateView&)
{
    abandonPendingImports();
}

// Releases the Lua values now rather than when the dialog closes, which may be after their state
// is gone. An entry that can't be locked belongs to a dialog that already closed and needs
// nothing.
void UserFilesAddon::abandonPendingImports()
{
    for (const auto& pending : pendingImports)
        if (const auto import = pending.lock())
        {
            import->abandoned = true;
            import->onImported = {};
            import->onError = {};
        }
    pendingImports.clear();
}

MediaFileResult UserFilesAddon::exists (const juce::String& path) const
{
    if (path.isEmpty())
        return MediaFileResult::failure (emptyPathMessage);
    const auto file = resolveUserPath (userDirectory, path);
    if (! liesInsideUserDirectory (file, userDirectory))
        return MediaFileResult::failure (fileOutsideMessage);
    // A folder of that name gives the same failure as a missing file.
    return file.existsAsFile() ? MediaFileResult::success() : MediaFileResult::failure ("File does not exist.");
}

MediaFileResult UserFilesAddon::deleteFile (const juce::String& path)
{
    if (path.isEmpty())
        return MediaFileResult::failure (emptyPathMessage);
    const auto file = resolveUserPath (userDirectory, path);
    if (! liesInsideUserDirectory (file, userDirectory))
        return MediaFileResult::failure (fileOutsideMessage);
    // A folder is turned away before anything is moved; deleteDirRecursively is the way to remove
    // one.
    if (file.isDirectory())
        return MediaFileResult::failure ("File is a directory.");
    // Nothing to delete counts as success, so a script can repeat the call. The other add-ons
    // aren't told, as nothing changed.
    if (! file.exists())
        return MediaFileResult::success();
    if (! moveToTrash (file))
        return MediaFileResult::failure ("Unable to move file to trash.");
    notifyAddons (userContentChanged);
    return MediaFileResult::success();
}

MediaFileResult UserFilesAddon::deleteDirRecursively (const juce::String& path)
{
    if (path.isEmpty())
        return MediaFileResult::failure (emptyPathMessage);
    const auto folder = resolveUserPath (userDirectory, path);
    // The user directory itself counts as outside, so "." can't delete the whole of it.
    if (! liesInsideUserDirectory (folder, userDirectory))
        return MediaFileResult::failure ("Directory invalid: outside user documents directory");
    if (! folder.exists())
        return MediaFileResult::success();
    if (! folder.isDirectory())
        return MediaFileResult::failure ("Not a directory.");
    // Deletes for good, unlike deleteFile, which uses the trash. With false, links inside the
    // folder are removed themselves and the folders they lead to are left alone.
    if (! folder.deleteRecursively (false))
        return MediaFileResult::failure ("Unable to delete directory.");
    notifyAddons (userContentChanged);
    return MediaFileResult::success();
}

MediaFileResult UserFilesAddon::moveFile (const juce::String& currentPath, const juce::String& newPath)
{
    if (currentPath.isEmpty())
        return MediaFileResult::failure ("Current Path is an empty string.");
    if (newPath.isEmpty())
        return MediaFileResult::failure ("New Path is an empty string.");
    const auto source = resolveUserPath (userDirectory, currentPath);
    const auto destination = resolveUserPath (userDirectory, newPath);
    // Both ends are checked before the disk is changed, so a refused move leaves no new folders
    // behind.
    if (! liesInsideUserDirectory (source, userDirectory))
        return MediaFileResult::failure ("Source file invalid: outside user documents directory");
    if (! liesInsideUserDirectory (destination, userDirectory))
        return MediaFileResult::failure ("Destination file invalid: outside user documents directory");
    // Moves single files: a folder as source fails here.
    if (! source.existsAsFile())
        return MediaFileResult::failure ("Source file doesn't exist.");
    if (destination.existsAsFile())
        return MediaFileResult::failure ("Destination file already exists.");

    const auto parent = destination.getParentDirectory();
    // Listed before they are made, because afterwards they can't be told from folders that were
    // there already. Moving to "x/y/a.wav" with neither folder present lists y, then x, and a
    // failure below removes them in that order.
    const auto created = missingFolders (parent);
    // An existing file of that name also "succeeds" at being made.
    if (createDirectoryRecursively (parent).failed() || ! parent.isDirectory())
    {
        removeFolders (created);
        return MediaFileResult::failure ("Can't create destination directory.");
    }
    // The framework removes an existing destination first, which only an empty folder allows.
    if (! source.moveFileTo (destination))
    {
        // Takes back the folders made for this move, so a failed move leaves the tree as it was.
        removeFolders (created);
        return MediaFileResult::failure ("Unable to move file.");
    }
    // Told once the file is in its new place, so add-ons that look at the disk see the finished
    // move.
    notifyAddons (userContentChanged);
    return MediaFileResult::success();
}

MediaFileResult UserFilesAddon::importFilesWithDialog (const lua::Object& targetDirectory, const juce::String& title,
                                                       const juce::String& patterns, bool allowMultiple,
                                                       const lua::Object& onImported, const lua::Object& onError)
{
    // The one failure that is returned to the caller and logged. Trouble after the dialog closes
    // goes to onError.
    if (! hasLuaText (targetDirectory))
        return MediaFileResult::loggedFailure (missingTargetMessage);

    // Shared between this add-on and the dialog's closure, so a reset can still reach the
    // callbacks. Backslashes in the target become slashes first: "samples\\kicks" names the folder
    // kicks inside samples.
    auto import = std::make_shared<PendingImport>();
    import->targetFolder = resolveUserPath (userDirectory, luaTextOf (targetDirectory).replaceCharacter ('\\', '/'));
    import->onImported = onImported;
    import->onError = onError;

    // Imports whose dialogs closed are gone; forget them before adding one.
    std::erase_if (pendingImports, [] (const auto& pending) { return pending.expired(); });
    // Held weakly: the closure given to the dialog keeps the import alive, and the entry expires
    // when that closure is destroyed.
    pendingImports.push_back (import);

    // Folders can't be chosen, and several files only with allowMultiple.
    int flags = juce::FileBrowserComponent::canSelectFiles;
    if (allowMultiple)
        flags |= juce::FileBrowserComponent::canSelectMultipleItems;
    const auto startFolder = userDirectory != juce::File() ? userDirectory : homeFolder;
    FileDialogLauncher::launchFilePickDialog (
        title, startFolder.getFullPathName(), patterns,
        [addon = juce::WeakReference<UserFilesAddon> (this), import] (const juce::Array<juce::File>& chosen)
        {
            // Two separate cases: the weak reference covers an add-on that is gone, the flag an
            // add-on that lives on while its Lua state was reset.
            if (addon != nullptr && ! import->abandoned)
                addon->finishImport (*import, chosen);
        },
        flags);
    // Success means that the dialog was launched, not that anything was imported.
    return MediaFileResult::success();
}

void UserFilesAddon::finishImport (const PendingImport& import, const juce::Array<juce::File>& chosen)
{
    const auto result = importUserFiles (import.targetFolder, userDirectory, chosen);
    if (! result.failure)
    {
        // The list is made in the callback's own state. The script hears of its files before the
        // other add-ons do.
        callLuaSafely (import.onImported, toSequence (import.onImported.state(), result.imported));
        notifyAddons (userContentChanged);
        return;
    }
    // The script gets the message and also the files imported in spite of the failure.
    callLuaSafely (import.onError, *result.failure, toSequence (import.onError.state(), result.imported));
    // A partly failed import still changed the folder: with two of three files imported the
    // add-ons are told, with none they aren't.
    if (! result.imported.isEmpty())
        notifyAddons (userContentChanged);
}
} // namespace tolvin
