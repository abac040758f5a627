-- vesk.header: the bar across the top of the signed-in window: the logo and
-- the product's name, the tabs of the three pages, and the account (the
-- user's initial and e-mail address, and "Sign out").
--
-- Centres in GUI pixels at scale 1 in the window's natural size (1000 × 680);
-- tests click there:
--   the "Settings" tab: x = 353, y = 31
--   the "Sign out" button: x = 940, y = 31

local ui = require ("tolvin.ui")
local style = require ("vesk.style")

local header = {}

header.height = 64

-- The pages in tab order: the key main.lua knows them by and the tab's text.
header.pages = {
    { key = "library", text = "Library" },
    { key = "discover", text = "Discover" },
    { key = "settings", text = "Settings" },
}

local colours = style.colours

-- One tab: its text, bright and underlined in the accent when it is the
-- current page, else secondary and lighter under the mouse.
local function tab (column, page, current, onNavigate)
    local selected = page.key == current
    local width = style.measure (page.text, "label") + 2 * style.space.l
    local label = style.text {
        gridRow = 1, gridColumn = 1, kind = "label", value = page.text, justify = "center",
        textColor = selected and colours.text or colours.textSecondary,
    }
    local frame = ui.Frame {
        gridRow = 1, gridColumn = column, widthInGridCell = width,
        gridRows = { "1ratio", 2 }, gridColumns = 1,
        mouseCursor = "pointing",
        label = label,
        underline = ui.Frame {
            gridRow = 2, gridColumn = 1, visible = selected,
            widthInGridCell = width - 2 * style.space.m, justifyInGridCell = "center",
            backgroundColor = colours.accent, hitTestMode = "none",
        },
        ui.AccessibilityHandler { role = "button", title = page.text },
    }
    if not selected then
        frame:on ("mouseEnter", function () label.textColor = colours.text end)
        frame:on ("mouseExit", function () label.textColor = colours.textSecondary end)
        frame:on ("mouseUp", function (self, event)
            if event.button == "left" and style.isInside (self, event) then
                onNavigate (page.key)
            end
        end)
    end
    return frame, width
end

-- The round badge with the first letter of the address.
local function avatar (column, email)
    local initial = (email ~= nil and email ~= "") and email:sub (1, 1):upper () or "?"
    return ui.Frame {
        gridRow = 1, gridColumn = column, widthInGridCell = 32, heightInGridCell = 32, justifyInGridCell = "center",
        gridRows = 1, gridColumns = 1, hitTestMode = "none",
        disc = ui.Ellipse { gridRow = 1, gridColumn = 1, backgroundColor = colours.raised, hitTestMode = "none" },
        letter = style.text {
            gridRow = 1, gridColumn = 1, zIndex = 1, kind = "label", value = initial, justify = "center",
        },
    }
end

-- The header for params.width pixels: params.vesk (app.vesk), params.page (the
-- current page's key), params.onNavigate (key) and params.onSignOut (). Below
-- style.narrowWidth the address is left out and the spacing tightens.
function header.build (params)
    local narrow = params.width < style.narrowWidth
    local pad = narrow and style.space.l or style.space.xl
    local email = params.vesk.user.emailAddress or ""
    local columns = { pad, 28, style.space.m }
    local children = {}

    local function add (track, child)
        columns[#columns + 1] = track
        if child then
            children[#children + 1] = child
        end
        return #columns
    end

    children.logo = style.image {
        gridRow = 1, gridColumn = 2, size = 28, image = "Images/Tolvin-Logomark-White-64x64-Alpha-Channel-RGB.png",
    }
    if not narrow then
        local name = "Tolvin Vesk"
        children.name = style.text {
            gridRow = 1, gridColumn = add (style.measure (name, "heading") + 1), kind = "heading", value = name,
        }
        add (style.space.xxl)
    end
    for _, page in ipairs (header.pages) do
        local column = #columns + 1
        local frame, width = tab (column, page, params.page, params.onNavigate)
        add (width, frame)
    end
    add ("1ratio")
    children.avatar = avatar (add (32), email)
    if not narrow and email ~= "" then
        add (style.space.m)
        local width = math.min (style.measure (email, "secondary") + 1, 260)
        children.email = style.text { gridRow = 1, gridColumn = add (width), kind = "secondary", value = email }
    end
    add (style.space.m)
    local signOutText = "Sign out"
    children.signOut = style.button {
        gridRow = 1, gridColumn = add (style.buttonWidth (signOutText) - style.space.xl),
        kind = "quiet", text = signOutText, onClick = params.onSignOut,
        widthInGridCell = style.buttonWidth (signOutText) - style.space.xl, heightInGridCell = 32,
    }
    add (pad)

    local properties = {
        backgroundColor = colours.surface,
        gridRows = { "1ratio", 1 }, gridColumns = columns,
        rule = ui.Frame { gridRow = 2, gridColumn = { 1, #columns }, backgroundColor = colours.border },
    }
    for key, child in pairs (children) do
        properties[key] = child
    end
    return ui.Frame (properties)
end

return header
