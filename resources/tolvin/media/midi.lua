-- tolvin.media.midi: standard MIDI files as Lua tables. The native parts are put
-- into __internal by the runtime before the project script runs.
--
-- A MIDI table: ticksPerQuarterNote (integer; 960 when saved without one),
-- lenBeats (set by load: the latest track end) and tracks, a list of tracks,
-- each { events = { ... } } with its events in time order. Times are in beats
-- (quarter notes). Every event has address and posBeats; the channel kinds
-- also have midiChannel (1 to 16, 1 when absent):
--   "/note"                midiNote, lenBeats, velocity (0 to 1, 1), velocityOff (the velocity)
--   "/note/unmatched/on"   midiNote, velocity (0.5): a note-on without its note-off
--   "/note/unmatched/off"  midiNote, velocity (0.5): a note-off without its note-on
--   "/shared/pitch"        value (-1 to 1, 0)
--   "/shared/sustain"      value (0 to 1, 0)
--   "/shared/controller"   index, value (0 to 1, 0)
--   "/shared/pressure"     value (0 to 1, 0)
-- and, without a channel:
--   "/timeSig"             numerator, denominator
--   "/tempo"               bpm (above 0)
--   "/name"                text
--   "/trackEnd"
--   "/genericMidi"         bytes: the whole raw message, for any other kind
-- A field of the wrong type, or a value that a MIDI file cannot hold, fails the save.

local midi = { __internal = {} }
local internal = midi.__internal

-- Reads the MIDI file at path (a resource name) and calls loader (table, nil),
-- or loader (nil, message) when the file does not parse or is timed in SMPTE
-- frames; the loader returns true when it took the data. Returns ok and a
-- message (empty on success); a missing file does not call the loader.
function midi.load (path, loader)
    return internal.load (path, loader)
end

-- Writes the MIDI table as a standard MIDI file (type 1) at path inside the user
-- directory, replacing the file there only once the whole new one is written.
-- Returns ok and a message (empty on success).
function midi.save (path, table)
    return internal.save (path, table)
end

return midi
