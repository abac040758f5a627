-- The input through a graph that runs at 96 kHz whatever the outer rate: an
-- Offset of 0 inside a FixedSampleRate node, whose exposed ports carry the
-- input in and the result out. tolvin-graph-run prints the node's latency.
local audio = require ("tolvin.audio")
local object = require ("tolvin.object")

app.audio = audio.AudioGraph {
    fsr = audio.Node {
        nodeType = "FixedSampleRate",
        sampleRate = object.new ("NumberParameter", { value = 96000 }),
        shift = audio.Node { nodeType = "Offset", offset = object.new ("NumberParameter", { value = 0 }) },
        input = object.new ("ExposeAudioInput", { port = "shift.audioIn" }),
        output = object.new ("ExposeAudioOutput", { port = "shift.audioOut" }),
    },
    input = audio.Cable { from = "in", to = "fsr.shift.audioIn" },
    output = audio.Cable { from = "fsr.shift.audioOut", to = "out" },
}
