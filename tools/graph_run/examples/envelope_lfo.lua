-- An Envelope played by the notes of the event input "events" and an LFO
-- locked to the host's transport: tolvin-graph-run feeds the notes with
-- --notes NOTES.json and the transport with --tempo 120 --playing, and
-- --probe env.audioOut --probe lfo.unipolar shows both on the CSV's rows.
-- The LFO's upward ramp over one beat makes its unipolar output the phase.
local audio = require ("tolvin.audio")
local object = require ("tolvin.object")

local function number (value)
    return object.new ("NumberParameter", { value = value })
end

local function choice (value)
    return object.new ("ChoiceParameter", { value = value })
end

app.audio = audio.AudioGraph {
    env = audio.Node {
        nodeType = "Envelope",
        attack = number (0.01),
        decay = number (0.01),
        sustain = number (0.5),
        release = number (0.01),
    },
    lfo = audio.Node {
        nodeType = "LFO",
        mode = choice ("host"),
        unit = choice ("beats"),
        beats = number (1),
        waveform = choice ("upRamp"),
    },
    notes = audio.Cable { from = "events", to = "env.eventsIn" },
    output = audio.Cable { from = "env.audioOut", to = "out" },
}
