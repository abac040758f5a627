-- vesk.library_page: the Library page, the products the user owns.
-- build (params) gives the page for params.width × params.height (any width
-- from 480 up); params.vesk is app.vesk and params.watch a vesk.watch scope
-- that is closed when the page is thrown away.
local ui = require ("tolvin.ui")
local style = require ("vesk.style")

local page = {}

function page.build (params)
    return ui.Frame {
        width = params.width, height = params.height,
        gridRows = { 32, "1ratio" }, gridColumns = 1,
        gridPad = style.space.xl, gridGap = style.space.l,
        title = style.text { gridRow = 1, gridColumn = 1, kind = "title", value = "Library" },
    }
end

return page
