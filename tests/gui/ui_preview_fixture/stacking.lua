-- Five children of one zIndex, overlapping in a row: each covers the right part of
-- the one before it. Equal children stack by their keys, the numbered ones first,
-- then the names in byte order, whatever the order written here or the order in
-- which Lua walks the table; so from back to front: 1, 2, a, b, c, each seen in
-- front of its left neighbour where the two overlap.
local ui = require ("tolvin.ui")

app.audio = require ("tolvin.audio").AudioGraph {}

local function square (x, colour)
    return ui.Frame { x = x, y = 10, width = 40, height = 40, zIndex = 3, backgroundColor = colour }
end

app.view = ui.Frame {
    width = 160, height = 60,
    backgroundColor = 0xff000000,
    c = square (120, 0xff0000ff),
    square (0, 0xffff0000),
    b = square (90, 0xff00ffff),
    square (30, 0xff00ff00),
    a = square (60, 0xffffff00),
}
