/*
 * Writes a script's state to a text file and restores it, at a path the script gives or through a
 * file dialog. Both ways of saving meet in makeSnapshotText, which serializes project info,
 * metadata and state through Lua; both ways of loading meet in restoreSnapshot, which turns the
 * sections back into tables and calls a loader function with them. A dialog's Lua values wait in
 * openDialogs under a number, and its completion reaches them through a DialogTicket.
 * luaStateWillReset has to run before the state goes, so that a dialog still open finds nothing
 * instead of values of a dead state.
 */
#include "scripting/snapshot_addon.h"

#include "foundation/logging.h"
#include "scripting/call_lua_safely.h"
#include "scripting/file_dialog_launcher.h"
#include "scripting/lua_error.h"
#include "scripting/lua_function.h"
#include "scripting/lua_require.h"
#include "scripting/save_location.h"
#include "scripting/snapshot_file.h"
#include "scripting/snapshot_text.h"
#include "scripting/user_directory_path.h"

#include <string_view>
#include <tuple>

namespace tolvin
{
namespace
{
    constexpr const char* moduleName = "tolvin.media.snapshot";
    constexpr const char* serializeModuleName = "tolvin.object.serialize";

    /** The field of a module, or an empty Object when the module cannot be had
        (logged): callers then fail as for a function that failed. */
    lua::Object moduleField (lua_State* L, const char* module, const char* field)
    {
        // Covers the require and the field lookup alike, so a lua::Error from either ends here.
        try
        {
            return requireLuaModule (lua::StateView (L), module).get (field);
        }
        catch (const lua::Error& error)
        {
            luaError ("{}", error.what());
            return {};
        }
    }

    /** app.snapshot.apply, or an empty Object when app.snapshot is not a table. */
    lua::Object defaultLoader (lua_State* L)
    {
        const auto snapshot = moduleField (L, "tolvin.app", "snapshot");
        if (snapshot.type() != lua::Type::table)
            return {};
        // A raw read, so no __index metamethod of app.snapshot runs.
        return lua::Table (snapshot).rawGet ("apply");
    }

    /** The parts that failed, always in the order of the parts' names. */
    juce::String failedParts (std::initializer_list<std::pair<const char*, bool>> parts)
    {
        juce::StringArray names;
        // With project info and snapshot data failed and metadata fine, the result is "project
        // info, snapshot data".
        for (const auto& [name, ok] : parts)
            if (! ok)
                names.add (name);
        return names.joinIntoString (", ");
    }

    // Lua's own rule: nil and false are false, while 0 and an empty string count as true. An
    // overwrite argument left out is nil and so means no.
    bool isTruthy (const lua::Object& value)
    {
        return value.type() != lua::Type::nil && ! (value.is<bool>() && ! value.as<bool>());
    }

    std::string_view viewOf (const std::optional<std::string_view>& section)
    {
        return section.value_or (std::string_view());
    }
} // namespace

/** Held by a dialog's completion: forgets the dialog's values once the completion
    is gone, whether it ran or not, and finds them only while the add-on lives and
    the state they belong to has not been reset. */
class SnapshotAddon::DialogTicket
{
public:
    DialogTicket (SnapshotAddon& owner, std::uint64_t number) : addon (&owner), dialog (number) {}
    // Erasing by number does nothing when luaStateWillReset has already emptied the map.
    ~DialogTicket()
    {
        if (addon != nullptr)
            addon->openDialogs.erase (dialog);
    }

    /** The add-on and the dialog's values, or nothing. */
    std::optional<std::pair<SnapshotAddon*, OpenDialog>> find() const
    {
        if (addon == nullptr)
            return std::nullopt;
        const auto found = addon->openDialogs.find (dialog);
        if (found == addon->openDialogs.end())
            return std::nullopt;
        // The values are copied out, so they stay held while the completion runs even if the entry
        // is erased meanwhile.
        return std::pair { addon.get(), found->second };
    }

private:
    juce::WeakReference<SnapshotAddon> addon;
    std::uint64_t dialog;
    // A copy's destructor would erase the entry while the other ticket still needs it.
    JUCE_DECLARE_NON_COPYABLE (DialogTicket)
};

// The finder is kept as a pointer and used by load, so it must outlive the add-on.
SnapshotAddon::SnapshotAddon (ProjectInfo info, const ResourceFinder& finder, juce::File directory)
    : projectInfo (std::move (info)), resourceFinder (&finder), userDirectory (std::move (directory))
{
}

void SnapshotAddon::beforeUserScriptRuns (const lua::StateView& state, const juce::MemoryBlock&)
{
    homeFolder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const lua::Table internal (requireLuaModule (state, moduleName).get ("__internal"));
    // These functions capture the add-on itself, so it must live as long as a script can call
    // them. Title, extension and pattern have defaults; a missing path becomes an empty one, which
    // save and load answer with a failure result.
    internal.set ("saveWithDialog",
                  lua::Function { [this] (std::optional<juce::String> title, std::optional<juce::String> extension,
                                          const lua::Object& value, const lua::Object& metadata) {
                      saveWithDialog (title.value_or ("Save"), extension.value_or (".lua"), value, metadata);
                  } });
    internal.set ("loadWithDialog",
                  lua::Function { [this] (std::optional<juce::String> title, std::optional<juce::String> pattern,
                                          const lua::Object& loader)
                                  { loadWithDialog (title.value_or ("Load"), pattern.value_or ("*.lua"), loader); } });
    internal.set ("save",
                  lua::Function { [this] (lua_State* L, std::optional<juce::String> path, const lua::Object& overwrite,
                                          const lua::Object& value, const lua::Object& metadata) {
                      return toLuaResults (save (L, path.value_or (""), isTruthy (overwrite), value, metadata));
                  } });
    internal.set ("load",
                  lua::Function { [this] (lua_State* L, std::optional<juce::String> path, const lua::Object& loader)
                                  { return toLuaResults (load (L, path.value_or (""), loader)); } });
}

void SnapshotAddon::luaStateWillReset (const lua::StateView&)
{
    // Drops the held Lua values while their state still exists. Completions that run later find no
    // entry: a save yields an empty text, a load does nothing.
    openDialogs.clear();
}

MediaFileResult SnapshotAddon::save (lua_State* L, const juce::String& path, bool overwrite, const lua::Object& state,
                                     const lua::Object& metadata)
{
    // Comes before serializing, so a refused path costs no Lua calls.
    if (auto refused = checkSaveLocation (path, userDirectory))
        return std::move (*refused);
    const auto text = makeSnapshotText (L, state, metadata);
    // makeSnapshotText has already logged the cause, so this failure is not logged again.
    if (text.isEmpty())
        return MediaFileResult::failure ("Can't fetch app config.");

    auto result = writeSnapshotFile (text, resolveUserPath (userDirectory, path), overwrite);
    // The other add-ons hear of new user content after a successful write, not after a refused or
    // failed one.
    if (result.ok && notifyAddons)
        notifyAddons (userContentChanged);
    return result;
}

MediaFileResult SnapshotAddon::load (lua_State* L, const juce::String& path, const lua::Object& loader)
{
    if (path.isEmpty())
        return MediaFileResult::failure ("Path is an empty string.");

    // The path goes to the resource finder as it stands; it is not resolved against the user
    // directory as in save.
    auto opened = resourceFinder->createInputStream (path);
    if (opened.stream == nullptr)
        return MediaFileResult::loggedFailure ("Couldn't load file: " + path);
    const auto text = opened.stream->readEntireStreamAsString();
    // Closes the stream before restoreSnapshot runs script code, which may itself write to the
    // same path.
    opened.stream.reset();

    // An empty text and a loader that returns false also end here, and restoreSnapshot logs
    // nothing of its own for these two.
    if (! restoreSnapshot (L, text, path, loader))
        return MediaFileResult::failure ("Applying snapshot failed.");
    return MediaFileResult::success();
}

juce::String SnapshotAddon::dialogFolder() const
{
    // Without a user directory the dialog starts in the home folder that beforeUserScriptRuns
    // looked up.
    return (userDirectory != juce::File() ? userDirectory : homeFolder).getFullPathName();
}

std::shared_ptr<SnapshotAddon::DialogTicket> SnapshotAddon::openDialog (OpenDialog values)
{
    // Numbers are not reused, even after a reset, so an old ticket cannot reach a newer dialog's
    // values.
    const auto number = nextDialog++;
    openDialogs.emplace (number, std::move (values));
    // Shared, because the ticket cannot be copied but the completion holding it may be; the entry
    // goes with the last copy.
    return std::make_shared<DialogTicket> (*this, number);
}

void SnapshotAddon::saveWithDialog (const juce::String& title, const juce::String& extension, const lua::Object& state,
                                    const lua::Object& metadata)
{
    // The text is made when the completion runs, not when the dialog opens, so changes made to the
    // tables in between are saved too.
    FileDialogLauncher::launchSaveDialog (title, dialogFolder(), extension,
                                          [ticket = openDialog ({ state, metadata, {} })]
                                          {
                                              const auto found = ticket->find();
                                              if (! found)
                                                  return juce::String();
                                              const auto& [addon, values] = *found;
                                              return addon->makeSnapshotText (values.state.state(), values.state,
                                                                              values.metadata);
                                          });
}

void SnapshotAddon::loadWithDialog (const juce::String& title, const juce::String& pattern, const lua::Object& loader)
{
    FileDialogLauncher::launchLoadDialog (
        title, dialogFolder(), pattern,
        [ticket = openDialog ({ {}, {}, loader })] (const juce::String& text, const juce::String& fullPath)
        {
            // The result is dropped, as no script call waits for it; failures show in the log.
            if (const auto found = ticket->find())
                restoreSnapshot (found->second.loader.state(), text, fullPath, found->second.loader);
        });
}

juce::String SnapshotAddon::makeSnapshotText (lua_State* L, const lua::Object& state, const lua::Object& metadata) const
{
    const auto objectToString = moduleField (L, serializeModuleName, "objectToString");
    // The root is left out of the file. The bundle identifier must be in it, since restoreSnapshot
    // refuses a snapshot without one.
    auto info = lua::Table::create (L, 0, 4);
    info.rawSet ("name", projectInfo.name);
    info.rawSet ("companyName", projectInfo.companyName);
    info.rawSet ("bundleIdentifier", projectInfo.bundleIdentifier);
    info.rawSet ("version", projectInfo.version);

    // All three calls run before any result is tested, so one log entry can name every part that
    // failed. When objectToString itself could not be had, that is all of them.
    const auto infoText = callLuaSafely<juce::String> (objectToString, info);
    const auto metadataText = callLuaSafely<juce::String> (objectToString, metadata);
    const auto stateText = callLuaSafely<juce::String> (objectToString, state);
    if (infoText && metadataText && stateText)
        return formatSnapshotText (*metadataText, *infoText, *stateText);

    luaError ("Can't serialize app state. 'objectToString' failed on: {}.",
              failedParts ({ { "project info", infoText.has_value() },
                             { "metadata", metadataText.has_value() },
                             { "snapshot data", stateText.has_value() } }));
    return {};
}

bool SnapshotAddon::restoreSnapshot (lua_State* L, const juce::String& text, const std::optional<juce::String>& path,
                                     const lua::Object& loader)
{
    if (text.isEmpty())
        return false;

    // The sections are views, not copies, so the text must stay alive and unchanged until the last
    // of them has been converted.
    const auto sections = parseSnapshotText (std::string_view (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    // Project info must be present and not empty, and script state must be present. Missing
    // metadata passes here and reaches stringToObject as an empty view.
    if (! sections.projectInfo || sections.projectInfo->empty())
    {
        luaError ("Can't restore snapshot. Missing project info in serialized data.");
        return false;
    }
    if (! sections.scriptState)
    {
        luaError ("Can't restore snapshot. Snapshot has wrong format.");
        return false;
    }

    // A loader given by the script wins; app.snapshot.apply is looked up when it is nil.
    const auto load = loader.type() == lua::Type::nil ? defaultLoader (L) : loader;
    const auto stringToObject = moduleField (L, serializeModuleName, "stringToObject");
    const auto metadata = callLuaSafely<lua::Table> (stringToObject, viewOf (sections.metadata));
    const auto info = callLuaSafely<lua::Table> (stringToObject, viewOf (sections.projectInfo));
    const auto state = callLuaSafely<lua::Table> (stringToObject, viewOf (sections.scriptState));
    if (! (metadata && info && state))
    {
        luaError ("Can't restore snapshot. 'stringToObject' failed on: {}.",
                  failedParts ({ { "project info", info.has_value() },
                                 { "metadata", metadata.has_value() },
                                 { "snapshot data", state.has_value() } }));
        return false;
    }

    // Checks that the identifier is a string but does not compare it with this project's; the
    // loader receives the info table and can do so.
    if (info->rawGet ("bundleIdentifier").type() != lua::Type::string)
    {
        luaError ("Can't restore snapshot. Missing bundle identifier in snapshot.");
        return false;
    }

    const auto applied = callLuaSafely<bool> (load, *state, *metadata, *info, path);
    // No value means that the call failed, which is logged. A false from the loader is a valid
    // answer and is returned as it is.
    if (! applied)
    {
        luaError ("Can't restore snapshot. Loader function failed (defaults to 'app.snapshot.apply()').");
        return false;
    }
    return *applied;
}
} // namespace tolvin
