-- The input straight to the output, beside a node of an unknown type and a
-- cable to a port that does not exist.
local audio = require ("tolvin.audio")

app.audio = audio.AudioGraph {
    mystery = audio.Node { nodeType = "NoSuchNode" },
    thru = audio.Node { nodeType = "PassThru" },
    input = audio.Cable { from = "in", to = "thru.audioIn" },
    output = audio.Cable { from = "thru.audioOut", to = "out" },
    stray = audio.Cable { from = "thru.audioOut", to = "mystery.audioIn" },
}
