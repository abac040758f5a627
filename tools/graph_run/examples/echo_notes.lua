-- The event script of echo_script.lua: every note on and off an octave up,
-- sent at the incoming note's time (a delay of 0 from onEvent).
local notes = {}

return {
    outputs = { notes = notes },
    onEvent = function (event)
        if event.midiNote ~= nil then
            event.midiNote = event.midiNote + 12
        end
        notes:send (event, 0)
    end,
}
