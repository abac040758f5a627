-- The input's channels swapped, the new left one lifted by 1: the right channel
-- passes through a PassThru, the left one through an Offset.
local audio = require ("tolvin.audio")
local object = require ("tolvin.object")

app.audio = audio.AudioGraph {
    split = audio.Node { nodeType = "DualMonoSplitter" },
    thru = audio.Node { nodeType = "PassThru" },
    lift = audio.Node { nodeType = "Offset", offset = object.new ("NumberParameter", { value = 1.0 }) },
    merge = audio.Node { nodeType = "DualMonoMerger" },
    input = audio.Cable { from = "in", to = "split.audioIn" },
    left = audio.Cable { from = "split.leftOut", to = "thru.audioIn" },
    leftToRight = audio.Cable { from = "thru.audioOut", to = "merge.rightIn" },
    right = audio.Cable { from = "split.rightOut", to = "lift.audioIn" },
    rightToLeft = audio.Cable { from = "lift.audioOut", to = "merge.leftIn" },
    output = audio.Cable { from = "merge.audioOut", to = "out" },
}
