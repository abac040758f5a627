-- Sends every event on as it came, at its own time.
local out = {}
return {
    outputs = { eventsOut = out },
    onEvent = function (event) out:send (event) end,
    onInterval = function (transport) end,
}
