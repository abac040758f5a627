#pragma once

#include "foundation/resource_finder.h"
#include "scripting/lua_addon.h"
#include "scripting/media_file_result.h"
#include "scripting/project_info.h"

#include <cstdint>
#include <map>
#include <optional>

namespace tolvin
{
/** Gives scripts save, load, saveWithDialog and loadWithDialog in the table
    __internal of "tolvin.media.snapshot": a script's state, with its metadata and
    the project's identity, saved as a snapshot text (see snapshot_text.h) and
    restored by handing the values to a loader, by default app.snapshot.apply.
    The values go through "tolvin.object.serialize", which reads data only, so a
    snapshot never runs code of its own. A dialog that closes after the add-on
    went, or after the state it was opened from was reset, does nothing.
    Message thread only. */
class SnapshotAddon : public LuaAddon
{
public:
    /** Saves and loads of scripts are confined to userDirectory (empty: none);
        load reads through finder, which must outlive the add-on. */
    SnapshotAddon (ProjectInfo projectInfo, const ResourceFinder& finder, juce::File userDirectory);
    /** Sets the four functions afresh; "__internal" must be a table of the module. */
    void beforeUserScriptRuns (const lua::StateView& state, const juce::MemoryBlock& script) override;
    /** Forgets the values of open dialogs: they close without touching the state. */
    void luaStateWillReset (const lua::StateView& state) override;

    /** Saves state and metadata to path inside the user directory (as
        resolveUserPath takes it), replacing an existing file only with overwrite;
        a name ending in ".zsf" is stored packed. Tells the other add-ons after
        a successful save. */
    MediaFileResult save (lua_State* L, const juce::String& path, bool overwrite, const lua::Object& state,
                          const lua::Object& metadata);
    /** Restores the snapshot that the resource finder gives for path (packed or
        plain) through loader, or app.snapshot.apply when loader is nil. */
    MediaFileResult load (lua_State* L, const juce::String& path, const lua::Object& loader);
    /** Opens a save dialog in the user directory (or the home folder); the chosen
        name gets the extension, and the snapshot of state and metadata as they are
        when the user confirms replaces any file there. Nothing is reported back. */
    void saveWithDialog (const juce::String& title, const juce::String& extension, const lua::Object& state,
                         const lua::Object& metadata);
    /** Opens a load dialog as saveWithDialog does and restores the chosen file,
        read as it is on the disk, through loader. Nothing is reported back. */
    void loadWithDialog (const juce::String& title, const juce::String& pattern, const lua::Object& loader);

    /** The snapshot text of state and metadata with the project's identity, or an
        empty text when one of them cannot be serialized (logged). */
    juce::String makeSnapshotText (lua_State* L, const lua::Object& state, const lua::Object& metadata) const;

    /** Reads the three values of a snapshot text and calls loader with the script
        state, the metadata, the project info and the path (nil when absent);
        a nil loader stands for app.snapshot.apply. Returns the loader's boolean
        (nil counts as false); every other failure is logged and gives false. */
    static bool restoreSnapshot (lua_State* L, const juce::String& text, const std::optional<juce::String>& path,
                                 const lua::Object& loader);

    /** Dialogs opened from the current state that have not closed yet. */
    std::size_t getNumOpenDialogs() const noexcept { return openDialogs.size(); }

private:
    class DialogTicket;

    /** The Lua values that an open dialog uses once it closes. */
    struct OpenDialog
    {
        lua::Object state, metadata, loader;
    };

    juce::String dialogFolder() const;
    std::shared_ptr<DialogTicket> openDialog (OpenDialog values);

    ProjectInfo projectInfo;
    const ResourceFinder* resourceFinder;
    juce::File userDirectory;
    // Where dialogs start when there is no user directory; found at registration.
    juce::File homeFolder;
    // By dialog number: a dialog refers to its number, not to Lua values, so that
    // it can outlive the state.
    std::map<std::uint64_t, OpenDialog> openDialogs;
    std::uint64_t nextDialog = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SnapshotAddon)
    JUCE_DECLARE_NON_COPYABLE (SnapshotAddon)
};
} // namespace tolvin
