-- A learning gain on the input: while "measure" is 1 it measures the peak of
-- "in"; when "measure" goes back to 0 it sets its gain so that the peak would
-- reach -6 dB and writes that gain into "gain". tolvin-graph-run moves
-- "measure" with --events (object learn.measure) and shows the learned gain
-- with --watch learn.gain.value.
local audio = require ("tolvin.audio")
local object = require ("tolvin.object")

app.audio = audio.AudioGraph {
    learn = audio.Node {
        nodeType = "LearnGain",
        measure = object.new ("NumberParameter", { value = 0 }),
        gain = object.new ("NumberParameter", { value = 0 }),
        target = object.new ("NumberParameter", { value = -6 }),
    },
    input = audio.Cable { from = "in", to = "learn.audioIn" },
    output = audio.Cable { from = "learn.audioOut", to = "out" },
}
