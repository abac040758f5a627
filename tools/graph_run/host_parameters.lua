-- Two groups of host parameters over two Offset nodes in a row: the input
-- shifted by "Shift" (-1 to 1) and then lifted by "Lift" (0 to 2).
local audio = require ("tolvin.audio")
local automation = require ("tolvin.host.automation")
local object = require ("tolvin.object")

app.audio = audio.AudioGraph {
    shift = audio.Node {
        nodeType = "Offset",
        offset = object.new ("NumberParameter", { name = "Shift", min = -1, max = 1, value = 0.25, unit = "V" }),
    },
    lift = audio.Node { nodeType = "Offset", offset = object.new ("NumberParameter", { min = 0, max = 2, value = 1 }) },
    input = audio.Cable { from = "in", to = "shift.audioIn" },
    middle = audio.Cable { from = "shift.audioOut", to = "lift.audioIn" },
    output = audio.Cable { from = "lift.audioOut", to = "out" },
}

-- The groups are children "a" and "b", so the host sees Tone before Level.
app.automation = automation.Group {
    a = automation.Group { name = "Tone", shift = automation.Parameter { parameter = "shift.offset", version = "1.1.0.0" } },
    b = automation.Group { name = "Level", lift = automation.Parameter { parameter = "lift.offset", id = "lift", name = "Lift" } },
}
