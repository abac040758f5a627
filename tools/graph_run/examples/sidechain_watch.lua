-- The left channel of "in", shifted, on the left, and the left channel of the
-- input bus "sidechain" on the right: a DualMono graph fed by two buses.
-- tolvin-graph-run gives it the bus with --input sidechain=SC.wav and can
-- watch the shift with --watch shift.offset.value while --events moves it.
local audio = require ("tolvin.audio")
local object = require ("tolvin.object")

app.audio = audio.AudioGraph {
    split = audio.Node { nodeType = "DualMonoSplitter" },
    shift = audio.Node { nodeType = "Offset", offset = object.new ("NumberParameter", { value = 0 }) },
    merge = audio.Node { nodeType = "DualMonoMerger" },
    input = audio.Cable { from = "in", to = "split.audioIn" },
    left = audio.Cable { from = "split.leftOut", to = "shift.audioIn" },
    shifted = audio.Cable { from = "shift.audioOut", to = "merge.leftIn" },
    sidechain = audio.Cable { from = "sidechain", to = "merge.rightIn" },
    output = audio.Cable { from = "merge.audioOut", to = "out" },
}
