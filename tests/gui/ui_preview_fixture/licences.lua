-- Opens the licence window over a red view of its own size: the screenshot
-- must show the window in front, not the view.
require ("tolvin.third_party.licenses").showWindow ()

app.audio = require ("tolvin.audio").AudioGraph {}

local ui = require ("tolvin.ui")
app.view = ui.Frame { width = 240, height = 160, backgroundColor = 0xffff0000 }
