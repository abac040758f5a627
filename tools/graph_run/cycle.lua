-- Two nodes that feed each other.
local audio = require ("tolvin.audio")

app.audio = audio.AudioGraph {
    a = audio.Node { nodeType = "Offset" },
    b = audio.Node { nodeType = "Offset" },
    ab = audio.Cable { from = "a.audioOut", to = "b.audioIn" },
    ba = audio.Cable { from = "b.audioOut", to = "a.audioIn" },
    output = audio.Cable { from = "b.audioOut", to = "out" },
}
