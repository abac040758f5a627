-- The input "in" ducked by the kick on the input bus "sidechain": a
-- FeedforwardCompressor whose detector hears only the sidechain (threshold
-- -20 dB, ratio 4 as slope 0.25, attack 0, release 0.1 s). tolvin-graph-run
-- gives it the bus with --input sidechain=KICK.wav, and --probe comp.gainOut
-- shows the gain that the kick's onsets pull down.
local audio = require ("tolvin.audio")
local object = require ("tolvin.object")

app.audio = audio.AudioGraph {
    comp = audio.Node {
        nodeType = "FeedforwardCompressor",
        sidechainEnabled = object.new ("NumberParameter", { value = 1 }),
        threshold = object.new ("NumberParameter", { value = -20 }),
        slope = object.new ("NumberParameter", { value = 0.25 }),
        attackTime = object.new ("NumberParameter", { value = 0 }),
        releaseTime = object.new ("NumberParameter", { value = 0.1 }),
    },
    input = audio.Cable { from = "in", to = "comp.audioIn" },
    kick = audio.Cable { from = "sidechain", to = "comp.sidechain" },
    output = audio.Cable { from = "comp.audioOut", to = "out" },
}
