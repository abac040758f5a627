-- vesk.discover_page: the Discover page, products the user does not own yet,
-- each with its offer and its folders. build (params) gives the page for
-- params.width × params.height (any width from 480 up); params.vesk is
-- app.vesk and params.watch a vesk.watch scope that is closed when the page is
-- thrown away.
local productList = require ("vesk.product_list")

local page = {}

function page.build (params)
    return productList.build ({
        list = params.vesk.discover,
        title = "Discover",
        noun = "offer",
        emptyText = "Nothing new to discover right now",
        emptyHint = "New products and offers appear here.",
        loadingText = "Looking for offers…",
        vesk = params.vesk,
        watch = params.watch,
    }, params.width, params.height)
end

return page
