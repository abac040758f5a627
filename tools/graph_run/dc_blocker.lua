-- The input through a DC blocker at its default corner of 20 Hz; the node adds
-- its "frequency" and "bypass" itself.
local audio = require ("tolvin.audio")

app.audio = audio.AudioGraph {
    dc = audio.Node { nodeType = "DCBlocker" },
    input = audio.Cable { from = "in", to = "dc.audioIn" },
    output = audio.Cable { from = "dc.audioOut", to = "out" },
}
