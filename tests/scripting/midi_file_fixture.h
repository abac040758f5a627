#pragma once

#include "foundation/directory_resource_container.h"
#include "tests/support/scripting/lua_runtime_fixture.h"
#include "tests/support/temp_folder.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace tolvin::test
{
/** Bytes of a MIDI file, written out as numbers. */
using MidiBytes = std::vector<int>;

/** A type 1 standard MIDI file: the header with the division, then one "MTrk"
    chunk for each track's bytes (delta times and messages, as they are). */
inline MidiBytes standardMidiFile (int division, std::initializer_list<MidiBytes> tracks)
{
    const auto bigEndian = [] (MidiBytes& out, unsigned value, int bytes)
    {
        for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
            out.push_back (static_cast<int> ((value >> shift) & 0xff));
    };
    MidiBytes file { 'M', 'T', 'h', 'd' };
    bigEndian (file, 6, 4);
    bigEndian (file, 1, 2);
    bigEndian (file, static_cast<unsigned> (tracks.size()), 2);
    bigEndian (file, static_cast<unsigned> (division), 2);
    for (const auto& track : tracks)
    {
        file.insert (file.end(), { 'M', 'T', 'r', 'k' });
        bigEndian (file, static_cast<unsigned> (track.size()), 4);
        file.insert (file.end(), track.begin(), track.end());
    }
    return file;
}

/** The text of each event of a parsed file, track by track: "track tick hex bytes". */
inline std::vector<std::string> describeMidiFile (const juce::MidiFile& file)
{
    std::vector<std::string> lines;
    for (int track = 0; track < file.getNumTracks(); ++track)
        for (const auto* event : *file.getTrack (track))
        {
            const auto& message = event->message;
            lines.push_back ((juce::String (track + 1) + " " + juce::String (juce::roundToInt (message.getTimeStamp()))
                              + " " + juce::String::toHexString (message.getRawData(), message.getRawDataSize()))
                                 .toStdString());
        }
    return lines;
}

/** A runtime whose user directory is a fresh folder, which is also the only
    container besides the embedded one, so that a script loads and saves there.
    Lua gets describe (midiTable): a list of texts, first "ticksPerQuarterNote=…
    lenBeats=…", then one "track address key=value…" for every event, the keys
    sorted; integers show bare, floats with a point or an exponent. */
class MidiFileFixture : public LuaRuntimeFixture
{
protected:
    MidiFileFixture() { makeMidiRuntime (user()); }
    ~MidiFileFixture() override { runtime.reset(); }

    void makeMidiRuntime (const juce::File& userDirectory)
    {
        runtime.reset();
        runtime = std::make_unique<LuaRuntime> (finder, projectInfo, LuaRuntime::Addons {}, userDirectory);
        load ("");
        eval (describeSource);
        log.clear();
    }

    juce::File user() const { return temp / "user"; }

    void writeFile (const juce::String& name, const MidiBytes& bytes) const
    {
        std::vector<char> data (bytes.begin(), bytes.end());
        ASSERT_TRUE ((temp / "user").getChildFile (name).replaceWithData (data.data(), data.size()));
    }

    /** Runs load on the path with a loader that keeps what it got in "loaded"
        (the table, or the message) and answers true; returns "ok message". */
    std::string loadFile (const std::string& path)
    {
        return value<std::string> ("(function () loaded = nil\n"
                                   "local ok, message = require ('tolvin.media.midi').load ('"
                                   + path
                                   + "', function (t, m) loaded = t or m; return true end)\n"
                                     "return tostring (ok) .. ' ' .. message end) ()");
    }

    /** The events of the file at path, loaded and described. */
    std::vector<std::string> loadedEvents (const std::string& path)
    {
        EXPECT_EQ (loadFile (path), "true ");
        return strings ("describe (loaded)");
    }

    /** Saves the table that the Lua expression gives at path; returns "ok message". */
    std::string saveTable (const std::string& path, const std::string& midiTable)
    {
        return value<std::string> ("(function () local ok, message = require ('tolvin.media.midi').save ('" + path
                                   + "', " + midiTable + ")\nreturn tostring (ok) .. ' ' .. message end) ()");
    }

    /** The events of a file in the user directory, read without pairing or sorting into others. */
    std::vector<std::string> savedEvents (const juce::String& name, int* division = nullptr) const
    {
        juce::FileInputStream input (user().getChildFile (name));
        juce::MidiFile file;
        EXPECT_TRUE (input.openedOk() && file.readFrom (input, false)) << name;
        if (division != nullptr)
            *division = file.getTimeFormat();
        return describeMidiFile (file);
    }

    static constexpr const char* describeSource = R"lua(
local function show (value)
    if math.type (value) == "integer" then
        return tostring (value)
    elseif type (value) == "number" then
        local text = string.format ("%.6g", value)
        return text:find ("[%.en]") and text or text .. ".0"
    elseif type (value) == "string" then
        return (value:gsub ("[^%w%p ]", function (c) return string.format ("\\x%02x", c:byte ()) end))
    end
    return tostring (value)
end

function describe (midi)
    local lines = { "ticksPerQuarterNote=" .. show (midi.ticksPerQuarterNote) .. " lenBeats=" .. show (midi.lenBeats) }
    for track, t in ipairs (midi.tracks) do
        for _, event in ipairs (t.events) do
            local keys = {}
            for key in pairs (event) do
                if key ~= "address" then
                    keys[#keys + 1] = key
                end
            end
            table.sort (keys)
            local line = { track, event.address }
            for _, key in ipairs (keys) do
                line[#line + 1] = key .. "=" .. show (event[key])
            end
            lines[#lines + 1] = table.concat (line, " ")
        end
    end
    return lines
end
)lua";

    TempFolder temp;
    ResourceFinder finder { userContainer(), true };

private:
    ResourceContainerList userContainer() const
    {
        (temp / "user").createDirectory();
        ResourceContainerList list;
        list.push_back (std::make_unique<DirectoryResourceContainer> (temp / "user", "user"));
        return list;
    }
};
} // namespace tolvin::test
