-- vesk.discover_page: the Discover page, products the user does not own yet,
-- each with its offer and its folders. build (params) gives the page for
-- params.width × params.height (any width from 480 up); params.vesk is
-- app.vesk and params.watch a vesk.watch scope that is closed when the page is
-- thrown away.
local productList = require ("vesk.product_list")

return {
    build = function (params)
        return productList.buildPage ("discover", params)
    end,
}
