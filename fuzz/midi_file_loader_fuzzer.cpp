// Reads arbitrary bytes as a MIDI file into its Lua table, as the script's load
// does: reading never crashes, a failure gives its text, and every table read
// converts back into a file (unless its times lie too far apart for a file to
// hold), which writes and reads back with all its tracks.
#include "fuzz/midi_conversion_check.h"
#include "scripting/midi_table_reader.h"

#include <cstdint>
#include <variant>

namespace
{
using namespace tolvin;

constexpr const char* target = "midi_file_loader_fuzzer";

int convertTable (lua_State* L)
{
    // Times that lie too far apart for a file are the one error a table read may give.
    fuzz::checkTableConversion (L, target,
                                [] (const juce::String& error)
                                { return error.contains ("outside the times a MIDI file can hold"); });
    return 0;
}

void readAndConvert (lua_State* L, const std::uint8_t* data, size_t size)
{
    juce::MemoryInputStream stream (data, size, false);
    const auto parsed = readMidiFileTable (L, stream, "fuzz.mid");
    if (const auto* error = std::get_if<juce::String> (&parsed))
    {
        if (! error->endsWith ("'fuzz.mid'"))
            fuzz::failMidi (target, ("an error without the path: " + *error).toStdString());
        return;
    }
    lua_pushcfunction (L, convertTable);
    std::get<lua::Table> (parsed).push (L);
    if (lua_pcall (L, 1, 0, 0) != LUA_OK)
        fuzz::failMidi (target, lua_tostring (L, -1));
    lua_settop (L, 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    static fuzz::LibrariesState reader;
    readAndConvert (reader.state, data, size);
    // Frees what the input made (its table is no longer referred to), so that every
    // input frees what it allocated and libFuzzer has no reason to run a leak check.
    lua_gc (reader.state, LUA_GCCOLLECT);
    return 0;
}
