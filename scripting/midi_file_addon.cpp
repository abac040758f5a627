/*
 * Joins Lua scripts to MIDI files through two functions set in the MIDI module's internal table,
 * which call load and save and pass an absent path as an empty string. Loading runs from the
 * resource finder through the table reader to the script's loader, whose answer becomes the
 * result. Saving checks the location, converts the table and gathers the bytes in memory before
 * the target is written. Both report trouble as a failed MediaFileResult with a text.
 */
#include "scripting/midi_file_addon.h"

#include "foundation/atomic_file_write.h"
#include "foundation/logging.h"
#include "scripting/call_lua_safely.h"
#include "scripting/lua_function.h"
#include "scripting/lua_require.h"
#include "scripting/midi_table_reader.h"
#include "scripting/midi_table_writer.h"
#include "scripting/save_location.h"
#include "scripting/user_directory_path.h"

namespace tolvin
{
namespace
{
    // The file type that save writes: several tracks played together.
    constexpr int simultaneousTracks = 1;

    /** Calls the loader with the parsed table, or with nil and the reason the file cannot be used. */
    MediaFileResult callMidiLoader (const lua::Object& loader, const MidiTableOrError& parsed)
    {
        // By now the file has been read and parsed, so a missing file is reported before a missing
        // loader.
        if (loader.type() != lua::Type::function)
        {
            const juce::String message ("Can't load MIDI. Loader function not supplied or invalid.");
            luaError ("{}", message);
            return MediaFileResult::failure (message);
        }
        // A null pointer means the variant holds the error text, so the std::get below cannot
        // throw.
        const auto* table = std::get_if<lua::Table> (&parsed);
        const auto accepted = table != nullptr
                                  ? callLuaSafely<bool> (loader, *table, lua::nil)
                                  : callLuaSafely<bool> (loader, lua::nil, std::get<juce::String> (parsed));
        // An empty optional stands for a call that raised an error, a false one for a loader that
        // returned without accepting the file; each has its own message.
        if (! accepted)
        {
            const juce::String message ("Can't load MIDI. Loader function raised an error.");
            luaError ("{}", message);
            return MediaFileResult::failure (message);
        }
        if (! *accepted)
            return MediaFileResult::failure ("Loading MIDI failed, loader function returned false or nil.");
        return MediaFileResult::success();
    }
} // namespace

MidiFileAddon::MidiFileAddon (const ResourceFinder& finder, juce::File directory)
    : resourceFinder (&finder), userDirectory (std::move (directory))
{
}

void MidiFileAddon::beforeUserScriptRuns (const lua::StateView& state, const juce::MemoryBlock&)
{
    // The closures keep a bare this, so the add-on has to outlive the script's use of them.
    const lua::Table internal (requireLuaModule (state, "tolvin.media.midi").get ("__internal"));
    internal.set ("load", lua::Function { [this] (lua_State* L, const std::optional<juce::String>& path,
                                                  const lua::Object& loader)
                                          { return toLuaResults (load (L, path.value_or (""), loader)); } });
    internal.set ("save", lua::Function { [this] (lua_State* L, const std::optional<juce::String>& path,
                                                  const lua::Object& midiTable)
                                          { return toLuaResults (save (L, path.value_or (""), midiTable)); } });
}

MediaFileResult MidiFileAddon::load (lua_State* L, const juce::String& path, const lua::Object& loader)
{
    if (path.isEmpty())
        return MediaFileResult::failure ("Path is an empty string.");
    const auto resource = resourceFinder->createInputStream (path);
    if (resource.stream == nullptr)
    {
        const auto message = "Couldn't load file: " + path;
        missingResources.add (message.toStdString());
        return MediaFileResult::failure (message);
    }
    // A parse error is not returned here: it travels inside the variant, so that the loader hears
    // of it too.
    return callMidiLoader (loader, readMidiFileTable (L, *resource.stream, path));
}

MediaFileResult MidiFileAddon::save (lua_State* L, const juce::String& path, const lua::Object& midiTable)
{
    if (auto refused = checkSaveLocation (path, userDirectory))
        return *refused;

    // The first bad event ends the save here, with its own text as the failure.
    const auto converted = tableToMidiFile (L, midiTable);
    if (const auto* error = std::get_if<juce::String> (&converted))
        return MediaFileResult::failure (*error);

    juce::MemoryOutputStream content;
    if (! std::get<juce::MidiFile> (converted).writeTo (content, simultaneousTracks))
        return MediaFileResult::failure ("MIDI data could not be written.");

    // Until the content is being written, the failure is that the target could not be opened.
    bool writing = false;
    const auto written = writeFileAtomically (resolveUserPath (userDirectory, path),
                                              [&] (juce::OutputStream& stream)
                                              {
                                                  writing = true;
                                                  return stream.write (content.getData(), content.getDataSize());
                                              });
    // Once the callback has begun, a later failure is reported as a failed write, even if the
    // callback itself succeeded.
    if (written.failed())
        return MediaFileResult::failure (writing ? "MIDI data could not be written." : "Can't write to file.");
    return MediaFileResult::success();
}
} // namespace tolvin
