-- The input through a peaking equaliser band of +12 dB at 1 kHz with a Q of 4;
-- the node adds its "bypass" itself.
local audio = require ("tolvin.audio")
local object = require ("tolvin.object")

app.audio = audio.AudioGraph {
    eq = audio.Node {
        nodeType = "SVF::PeakingEqualizer",
        frequency = object.new ("NumberParameter", { value = 1000 }),
        gain = object.new ("NumberParameter", { value = 12 }),
        Q = object.new ("NumberParameter", { value = 4 }),
    },
    input = audio.Cable { from = "in", to = "eq.audioIn" },
    output = audio.Cable { from = "eq.audioOut", to = "out" },
}
