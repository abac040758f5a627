-- vesk.library_page: the Library page, the products the user owns, each with
-- what can be done with it now (install, update, resume, retry, uninstall)
-- and its folders. build (params) gives the page for params.width ×
-- params.height (any width from 480 up); params.vesk is app.vesk and
-- params.watch a vesk.watch scope that is closed when the page is thrown away.
local productList = require ("vesk.product_list")

local page = {}

function page.build (params)
    return productList.build ({
        list = params.vesk.library,
        title = "Library",
        noun = "product",
        emptyText = "Your library is empty",
        emptyHint = "The products you own appear here, ready to install.",
        loadingText = "Loading your library…",
        vesk = params.vesk,
        watch = params.watch,
    }, params.width, params.height)
end

return page
