-- vesk.product_list: a product list node (app.vesk.library or
-- app.vesk.discover) as a page: a header with the page's title, how many
-- products the list holds or that it is refreshing and a button that refreshes
-- it now, what went wrong with the last refresh, and a scrolling column of
-- product cards.
--
-- Native code keeps one child node per product, in a fixed order, and hides
-- (isHidden) a product that left the list, so that its node and its place stay
-- for when it returns; after each list it broadcasts "productsChanged". A card
-- is made the first time a product's node is seen and shown while the node is
-- not hidden.

local ui = require ("tolvin.ui")
local style = require ("vesk.style")
local errorTexts = require ("vesk.error_texts")
local productCard = require ("vesk.product_card")

local productList = {}

local space = style.space
local headerHeight = 100
local noticeHeight = 48
local scrollBarWidth = 8

-- What the list's own notice says for its errorCode; nothing for a lost
-- network, which the program's banner tells of.
local function noticeOf (errorCode)
    local code = errorCode or ""
    if code == "" or code == "Api_NetworkErr" then
        return nil
    end
    return "The list could not be refreshed. " .. errorTexts.forCode (code)
end

-- What each list's page says.
local pageTexts = {
    library = {
        title = "Library",
        noun = "product",
        emptyText = "Your library is empty",
        emptyHint = "The products you own appear here, ready to install.",
        loadingText = "Loading your library…",
    },
    discover = {
        title = "Discover",
        noun = "offer",
        emptyText = "Nothing new to discover right now",
        emptyHint = "New products and offers appear here.",
        loadingText = "Looking for offers…",
    },
}

-- Builds the page of app.vesk's list of that name ("library" or "discover")
-- for the page parameters: vesk (app.vesk), watch (the page's vesk.watch
-- scope), width and height.
function productList.buildPage (name, params)
    local list = params.vesk[name]
    local texts = pageTexts[name]
    local width, height = params.width, params.height
    local margin = width < style.narrowWidth and space.l or space.xxl
    local contentWidth = width - scrollBarWidth
    local cardWidth = contentWidth - 2 * margin
    local cards = {} -- product node -> its card
    local order = {} -- the cards in the nodes' order

    local refreshWidth = style.buttonWidth ("Refresh")
    local notice = ui.Frame {
        x = margin, y = headerHeight, width = cardWidth, height = noticeHeight, visible = false,
        back = style.shape {
            x = 0, y = 0, width = cardWidth, height = noticeHeight, cornerRadius = style.radius.large,
            backgroundColor = style.colours.dangerTint,
        },
        message = style.text { x = space.l, y = 0, width = cardWidth - 2 * space.l, height = noticeHeight },
    }
    local empty = ui.Frame {
        x = margin, width = cardWidth, height = 120, visible = false,
        message = style.text {
            x = 0, y = space.xl, width = cardWidth, height = 34, kind = "display", fontSize = 24, justify = "center",
        },
        hint = style.text {
            x = 0, y = space.xl + 42, width = cardWidth, height = 22, kind = "secondary", justify = "center",
            value = texts.emptyHint,
        },
    }
    local content = ui.Frame {
        x = 0, y = 0, width = contentWidth, height = height,
        title = style.text {
            x = margin, y = space.xl, width = cardWidth - refreshWidth, height = 32, kind = "title",
            value = texts.title,
        },
        summary = style.text { x = margin, y = space.xl + 36, width = cardWidth - refreshWidth, height = 22,
                               kind = "secondary" },
        refresh = style.button {
            x = margin + cardWidth - refreshWidth, y = space.xl + 6, width = refreshWidth,
            height = style.buttonHeight, text = "Refresh", kind = "secondary",
            onClick = function () list.refreshNow () end,
        },
        notice = notice,
        empty = empty,
    }
    local page = ui.ScrollFrame {
        width = width, height = height,
        scrollBarWidth = scrollBarWidth, scrollBarColor = style.colours.raised, scrollBarCornerRadius = 4,
        content = content,
    }

    local function visibleCount ()
        local count = 0
        for _, card in ipairs (order) do
            if card.product.isHidden ~= true then
                count = count + 1
            end
        end
        return count
    end

    -- Puts the notice, the cards or the empty text one under the other.
    local function layOut ()
        local refreshing = list.refreshing == true
        local count = visibleCount ()
        if refreshing then
            content.summary.value = "Refreshing…"
        else
            content.summary.value = count .. " " .. texts.noun .. (count == 1 and "" or "s")
        end

        local y = headerHeight
        local message = noticeOf (list.errorCode)
        notice.visible = message ~= nil
        if message ~= nil then
            notice.message.value = message
            y = y + noticeHeight + space.l
        end

        for _, card in ipairs (order) do
            local shown = card.product.isHidden ~= true
            card.component.visible = shown
            if shown then
                card.component.x, card.component.y = margin, y
                y = y + card.height + space.l
            end
        end

        empty.visible = count == 0
        if count == 0 then
            empty.y = y
            empty.message.value = refreshing and texts.loadingText or texts.emptyText
            empty.hint.visible = not refreshing
            y = y + empty.height
        end
        content.height = y + space.xl
    end

    -- Makes the cards of the products seen for the first time, in the nodes' order.
    local function addNewCards ()
        local index = 1
        while list[index] ~= nil do
            local product = list[index]
            if cards[product] == nil then
                local card = productCard.build (product, cardWidth, {
                    utilities = params.vesk.settings.utilityFunctions, watch = params.watch, vesk = params.vesk,
                    onHeightChanged = layOut,
                    -- The product's state follows its new folder at once.
                    onFolderChanged = function () list.refreshNow () end,
                })
                cards[product] = card
                order[#order + 1] = card
                content["product" .. index] = card.component
                params.watch:on (product, "isHidden", layOut)
            end
            index = index + 1
        end
    end

    addNewCards ()
    layOut ()
    params.watch:on (list, "productsChanged", function ()
        addNewCards ()
        layOut ()
    end)
    params.watch:on (list, "refreshing", layOut)
    params.watch:on (list, "errorCode", layOut)
    return page
end

return productList
