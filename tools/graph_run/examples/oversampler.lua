-- The input through a graph that runs at four times the outer rate: an Offset
-- of 0 inside an Oversampler node of two stages, whose exposed ports carry the
-- input in and the result out. tolvin-graph-run prints the node's latency.
local audio = require ("tolvin.audio")
local object = require ("tolvin.object")

app.audio = audio.AudioGraph {
    oversampler = audio.Node {
        nodeType = "Oversampler",
        numStages = object.new ("NumberParameter", { value = 2 }),
        shift = audio.Node { nodeType = "Offset", offset = object.new ("NumberParameter", { value = 0 }) },
        input = object.new ("ExposeAudioInput", { port = "shift.audioIn" }),
        output = object.new ("ExposeAudioOutput", { port = "shift.audioOut" }),
    },
    input = audio.Cable { from = "in", to = "oversampler.shift.audioIn" },
    output = audio.Cable { from = "oversampler.shift.audioOut", to = "out" },
}
