-- An event monitor on the event input "events": --watch mon.addressIndex
-- shows which of its addresses the last note matched (1 on, 2 off).
local audio = require ("tolvin.audio")
local object = require ("tolvin.object")

app.audio = audio.AudioGraph {
    mon = audio.Node {
        nodeType = "EventMonitor",
        addresses = object.new ("ArrayParameter", { value = { "/note/on", "/note/off" } }),
        properties = object.new ("ArrayParameter", { value = { "midiNote" } }),
    },
    notes = audio.Cable { from = "events", to = "mon.eventsIn" },
}
