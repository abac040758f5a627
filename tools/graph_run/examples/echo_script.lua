-- An event script between the event input "events" and a frequency
-- stream: the module echo_notes.lua sends every note an octave up, at the
-- note's own sample. --probe freq.audioOut shows the echoed frequency.
local audio = require ("tolvin.audio")

app.audio = audio.AudioGraph {
    echo = audio.Node { nodeType = "EventScript", script = "echo_notes" },
    freq = audio.Node { nodeType = "FrequencyStream" },
    notes = audio.Cable { from = "events", to = "echo.eventsIn" },
    echoed = audio.Cable { from = "echo.notes", to = "freq.eventsIn" },
    output = audio.Cable { from = "freq.audioOut", to = "out" },
}
