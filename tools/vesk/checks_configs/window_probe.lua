-- A plain view, and a line in the log when the script's Lua state closes,
-- which happens when the main window (with its project) goes.
local ui = require ("tolvin.ui")

app.view = ui.Frame { width = 320, height = 200, backgroundColor = 0xff203040 }

windowProbeGuard = setmetatable ({}, {
    __gc = function ()
        print ("Window probe: the script's state closed")
    end,
})
