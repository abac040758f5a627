-- tolvin.ui.layout: measuring text exactly as the GUI draws it. The native part
-- is put into __internal by the project before its script runs.

local layout = { __internal = {} }
local internal = layout.__internal

-- The width and the height, in whole pixels rounded up, of a text on one line
-- that never wraps, trailing spaces included; the height is the font's, whatever
-- the glyphs. options holds (a field of another type counts as absent):
--   value         the text; absent or empty gives 0, 0
--   font          the font's name; the default font when absent
--   fontSize      12
--   tracking      the horizontal scale, 1
--   extraKerning  0
--   underline     false
function layout.getSingleLineTextSize (options)
    return internal.getSingleLineTextSize (options)
end

return layout
