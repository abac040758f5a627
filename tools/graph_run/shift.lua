-- The input shifted by a quarter.
local audio = require ("tolvin.audio")
local object = require ("tolvin.object")

app.audio = audio.AudioGraph {
    shift = audio.Node { nodeType = "Offset", offset = object.new ("NumberParameter", { value = 0.25 }) },
    input = audio.Cable { from = "in", to = "shift.audioIn" },
    output = audio.Cable { from = "shift.audioOut", to = "out" },
}
