-- The frequency of the latest note that reaches the event input "events":
-- tolvin-graph-run feeds it with --notes NOTES.json, and --probe
-- freq.audioOut shows the frequency on the CSV's rows.
local audio = require ("tolvin.audio")

app.audio = audio.AudioGraph {
    freq = audio.Node { nodeType = "FrequencyStream" },
    notes = audio.Cable { from = "events", to = "freq.eventsIn" },
    output = audio.Cable { from = "freq.audioOut", to = "out" },
}
