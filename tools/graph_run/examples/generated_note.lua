-- A note that plays from the first block, its frequency on "out": --events
-- moving "gen.note" changes the note from the block holding its sample on.
local audio = require ("tolvin.audio")
local object = require ("tolvin.object")

app.audio = audio.AudioGraph {
    gen = audio.Node {
        nodeType = "NoteGenerator",
        note = object.new ("NumberParameter", { value = 69 }),
        play = object.new ("NumberParameter", { value = 1 }),
    },
    freq = audio.Node { nodeType = "FrequencyStream" },
    notes = audio.Cable { from = "gen.eventsOut", to = "freq.eventsIn" },
    output = audio.Cable { from = "freq.audioOut", to = "out" },
}
