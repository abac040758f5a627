-- Declarations that fail: a target that does not exist and a reserved id.
local audio = require ("tolvin.audio")
local automation = require ("tolvin.host.automation")
local object = require ("tolvin.object")

app.audio = audio.AudioGraph {
    lift = audio.Node { nodeType = "Offset", offset = object.new ("NumberParameter", { value = 1 }) },
}

app.automation = automation.Group {
    a = automation.Parameter { parameter = "lift.missing" },
    b = automation.Parameter { parameter = "lift.offset", id = "byps" },
}
