-- The input unchanged to the output, through an Offset of 0. With it
-- tolvin-graph-run converts audio files: the output is written in the format
-- of its extension (WAV, AIFF, FLAC or ".zloq").
local audio = require ("tolvin.audio")
local object = require ("tolvin.object")

app.audio = audio.AudioGraph {
    shift = audio.Node { nodeType = "Offset", offset = object.new ("NumberParameter", { value = 0 }) },
    input = audio.Cable { from = "in", to = "shift.audioIn" },
    output = audio.Cable { from = "shift.audioOut", to = "out" },
}
