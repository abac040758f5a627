// Builds MIDI tables from fuzz data — shaped like the real thing, with hostile
// values anywhere (NaN, huge integers, strings, tables whose metamethods raise)
// — and converts them into files as the script's save does: the conversion
// never crashes, raises only what a metamethod raised, fails with a text, or
// gives a file that writes and reads back with all its tracks.
#include "fuzz/lua_value_makers.h"
#include "fuzz/midi_conversion_check.h"
#include "scripting/midi_table_format.h"

#include <cstdint>
#include <string>
#include <variant>

namespace
{
using namespace tolvin;

constexpr const char* target = "midi_table_writer_fuzzer";

constexpr const char* eventKeys[] = { "posBeats",    "midiChannel", "midiNote", "lenBeats",  "velocity",
                                      "velocityOff", "value",       "index",    "numerator", "denominator",
                                      "bpm",         "text",        "bytes",    "address" };

/** Pushes MIDI-shaped tables; every level may instead be any value the Lua value
    maker makes, or carry a metatable whose __index and __len raise. */
class MidiTableMaker
{
public:
    MidiTableMaker (FuzzedDataProvider& provider, lua_State* state, int tablesIndex)
        : data (provider), L (state), values (provider, state, tablesIndex)
    {
    }

    void pushMidiTable()
    {
        if (hostile())
            return;
        beginTable();
        if (data.ConsumeBool())
        {
            pushNumber();
            lua_setfield (L, -2, "ticksPerQuarterNote");
        }
        pushList (4, &MidiTableMaker::pushTrack);
        lua_setfield (L, -2, "tracks");
        endTable();
    }

private:
    // Sometimes any value in place of the shaped one; returns whether it pushed one.
    bool hostile()
    {
        if (data.ConsumeIntegralInRange (0, 31) != 0)
            return false;
        values.pushValue (0);
        return true;
    }

    void beginTable() { lua_createtable (L, 0, 0); }

    // A sequence of up to most elements, or sometimes any value.
    void pushList (int most, void (MidiTableMaker::*pushElement)())
    {
        if (hostile())
            return;
        lua_createtable (L, 0, 0);
        for (int element = 1, count = data.ConsumeIntegralInRange (0, most); element <= count; ++element)
        {
            (this->*pushElement)();
            lua_rawseti (L, -2, element);
        }
    }

    void endTable()
    {
        if (data.ConsumeIntegralInRange (0, 15) != 0)
            return;
        lua_createtable (L, 0, 2);
        lua_pushcfunction (L, fuzz::raiseMetamethodError);
        lua_setfield (L, -2, "__index");
        lua_pushcfunction (L, fuzz::raiseMetamethodError);
        lua_setfield (L, -2, "__len");
        lua_setmetatable (L, -2);
    }

    void pushTrack()
    {
        if (hostile())
            return;
        beginTable();
        pushList (40, &MidiTableMaker::pushEvent);
        lua_setfield (L, -2, "events");
        endTable();
    }

    void pushEvent()
    {
        if (hostile())
            return;
        beginTable();
        if (! hostile())
            lua_pushstring (
                L, data.ConsumeIntegralInRange (0, 15) == 0
                       ? "/unknown"
                       : midiAddress::all[data.ConsumeIntegralInRange<std::size_t> (0, midiAddress::all.size() - 1)]);
        lua_setfield (L, -2, "address");
        pushNumber();
        lua_setfield (L, -2, "posBeats");
        for (int fields = data.ConsumeIntegralInRange (0, 6); fields > 0; --fields)
        {
            pushField();
            lua_setfield (L, -2, fuzz::pick (data, eventKeys));
        }
        endTable();
    }

    // A number as scripts write them: small integers, beats and 0-to-1 values, or a special one.
    void pushNumber()
    {
        switch (data.ConsumeIntegralInRange (0, 4))
        {
            case 0: lua_pushinteger (L, data.ConsumeIntegralInRange<lua_Integer> (-2, 130)); break;
            case 1: lua_pushnumber (L, data.ConsumeFloatingPointInRange (-2.0, 64.0)); break;
            case 2: lua_pushnumber (L, fuzz::pick (data, fuzz::specialDoubles)); break;
            case 3: lua_pushinteger (L, fuzz::pick (data, fuzz::specialIntegers)); break;
            default: values.pushValue (0); break;
        }
    }

    void pushField()
    {
        if (data.ConsumeIntegralInRange (0, 3) != 0)
            pushNumber();
        else
        {
            const auto bytes = data.ConsumeRandomLengthString (12);
            lua_pushlstring (L, bytes.data(), bytes.size());
        }
    }

    FuzzedDataProvider& data;
    lua_State* L;
    fuzz::LuaValueMaker values;
};

int convertTable (lua_State* L)
{
    fuzz::checkTableConversion (L, target, [] (const juce::String& error) { return error.startsWith ("MIDI "); });
    return 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* bytes, size_t size)
{
    static fuzz::LibrariesState writer;
    lua_State* L = writer.state;
    FuzzedDataProvider data (bytes, size);
    lua_settop (L, 0);
    lua_createtable (L, 0, 0);
    const int tables = lua_gettop (L);
    lua_pushcfunction (L, convertTable);
    MidiTableMaker (data, L, tables).pushMidiTable();
    if (lua_pcall (L, 1, 0, 0) != LUA_OK)
    {
        const char* message = lua_tostring (L, -1);
        if (message == nullptr || std::string (message).find ("a metamethod was called") == std::string::npos)
            fuzz::failMidi (target, message == nullptr ? "a raised error that is not a text" : message);
    }
    lua_settop (L, 0);
    // Frees what the input made, so that every input frees what it allocated and
    // libFuzzer has no reason to run a leak check after it.
    lua_gc (L, LUA_GCCOLLECT);
    return 0;
}
