#pragma once

#include "scripting/lua_addon.h"
#include "scripting/lua_reference.h"
#include "scripting/media_file_result.h"

#include <memory>
#include <vector>

namespace tolvin
{
/** Gives scripts exists, deleteFile, deleteDirRecursively, moveFile and
    importFilesWithDialog in the table __internal of "tolvin.media.user": the
    management of the user's own files. Every path is confined to the user
    directory by real path (user_directory_path.h), and every change is sent to
    the other add-ons as userContentChanged. Each function answers (ok, message)
    and raises no Lua error. Message thread only. */
class UserFilesAddon : public LuaAddon
{
public:
    /** An empty userDirectory has nothing inside: every function but the import fails. */
    explicit UserFilesAddon (juce::File userDirectory);
    /** Imports whose dialogs are still open do nothing when they close. */
    ~UserFilesAddon() override;

    /** Sets the five functions afresh and finds the home folder again; "__internal"
        must be a table of the module. */
    void beforeUserScriptRuns (const lua::StateView& state, const juce::MemoryBlock& script) override;
    /** Imports whose dialogs are still open do nothing when they close. */
    void luaStateWillReset (const lua::StateView& state) override;

    /** Whether a file (a folder does not count) exists at the path. */
    MediaFileResult exists (const juce::String& path) const;
    /** Moves the file to the trash; a missing file succeeds without a notice. */
    MediaFileResult deleteFile (const juce::String& path);
    /** Deletes the folder with its content for good, removing the links inside it,
        never what they lead to; a missing folder succeeds without a notice. */
    MediaFileResult deleteDirRecursively (const juce::String& path);
    /** Moves a file, making the destination's missing parent folders (removed again
        when the move fails); an empty folder at the destination is replaced. */
    MediaFileResult moveFile (const juce::String& currentPath, const juce::String& newPath);
    /** Opens the pick dialog and answers at once; the chosen files are imported into
        the target folder (importUserFiles) when it closes, and the outcome goes to
        onImported (paths) or onError (message, paths). A target that is neither a
        string nor a number is logged on "lua" and refused. */
    MediaFileResult importFilesWithDialog (const lua::Object& targetDirectory, const juce::String& title,
                                           const juce::String& patterns, bool allowMultiple,
                                           const lua::Object& onImported, const lua::Object& onError);

private:
    struct PendingImport;

    void finishImport (const PendingImport& import, const juce::Array<juce::File>& chosen);
    void abandonPendingImports();

    juce::File userDirectory;
    // Where the dialog starts without a user directory; found at every registration.
    juce::File homeFolder;
    // The imports whose dialogs are open: the dialogs own them, the add-on only
    // drops their Lua callbacks before the state that holds them closes.
    std::vector<std::weak_ptr<PendingImport>> pendingImports;

    JUCE_DECLARE_WEAK_REFERENCEABLE (UserFilesAddon)
    JUCE_DECLARE_NON_COPYABLE (UserFilesAddon)
};
} // namespace tolvin
