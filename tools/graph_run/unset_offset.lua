-- An Offset whose script gives no offset: the node adds the parameter object itself.
local audio = require ("tolvin.audio")

app.audio = audio.AudioGraph {
    shift = audio.Node { nodeType = "Offset" },
    input = audio.Cable { from = "in", to = "shift.audioIn" },
    output = audio.Cable { from = "shift.audioOut", to = "out" },
}
