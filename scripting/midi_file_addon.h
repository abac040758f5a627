#pragma once

#include "foundation/missing_resource_summarizer.h"
#include "foundation/resource_finder.h"
#include "scripting/lua_addon.h"
#include "scripting/media_file_result.h"

namespace tolvin
{
/** Gives scripts load and save in the table __internal of "tolvin.media.midi":
    standard MIDI files read into Lua tables and written back from them (the
    table format: midi_table_reader.h). Message thread only. */
class MidiFileAddon : public LuaAddon
{
public:
    /** Files are loaded through finder, which must outlive the add-on, and saved
        inside userDirectory; an empty path refuses every save. */
    MidiFileAddon (const ResourceFinder& finder, juce::File userDirectory);

    /** Sets load and save afresh; "__internal" must be a table of the module. */
    void beforeUserScriptRuns (const lua::StateView& state, const juce::MemoryBlock& script) override;

    /** Reads the resource at path and hands its table to the loader as loader
        (table, nil), or loader (nil, why) when it does not parse or is timed in
        SMPTE frames; the loader's answer decides the result. A missing resource
        is reported to missingResources and the loader is not called. */
    MediaFileResult load (lua_State* L, const juce::String& path, const lua::Object& loader);

    /** Writes the MIDI table as a type 1 file at path inside the user directory.
        The file is made whole in memory first, so that a conversion error leaves
        the target as it was, and then replaces the target in one step. */
    MediaFileResult save (lua_State* L, const juce::String& path, const lua::Object& midiTable);

private:
    MissingResourceSummarizer missingResources { "midi file" };
    const ResourceFinder* resourceFinder;
    juce::File userDirectory;

    JUCE_DECLARE_NON_COPYABLE (MidiFileAddon)
};
} // namespace tolvin
