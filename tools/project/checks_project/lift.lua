-- The left channel lifted by a quarter, the right one passed through.
local audio = require ("tolvin.audio")
local object = require ("tolvin.object")
local ui = require ("tolvin.ui")

app.view = ui.Frame { width = 200, height = 100, backgroundColor = 0xff203040 }

app.audio = audio.AudioGraph {
    split = audio.Node { nodeType = "DualMonoSplitter" },
    lift = audio.Node { nodeType = "Offset", offset = object.new ("NumberParameter", { value = 0.25 }) },
    merge = audio.Node { nodeType = "DualMonoMerger" },
    input = audio.Cable { from = "in", to = "split.audioIn" },
    left = audio.Cable { from = "split.leftOut", to = "lift.audioIn" },
    lifted = audio.Cable { from = "lift.audioOut", to = "merge.leftIn" },
    right = audio.Cable { from = "split.rightOut", to = "merge.rightIn" },
    output = audio.Cable { from = "merge.audioOut", to = "out" },
}
