-- vesk.banners: the strips under the header that tell of the whole program
-- rather than of one product: the network is lost, or an update of Tolvin
-- Vesk itself is offered, installing or failed.

local ui = require ("tolvin.ui")
local style = require ("vesk.style")
local errorTexts = require ("vesk.error_texts")

local banners = {}

-- A banner's height: one line, or in a narrow window two (the title above the text).
local wideHeight, narrowHeight = 56, 76

local colours = style.colours

-- Whether a list's last refresh failed for want of a network (the background
-- check says so in app.vesk.isOffline sooner).
local function offline (list)
    return list ~= nil and list.errorCode == "Api_NetworkErr"
end

-- The banners that app.vesk asks for now, in the order they are shown: each
-- { key, tone ("danger", "info", "warning"), title, text, button, onClick }.
function banners.wanted (vesk)
    local wanted = {}
    if vesk.isOffline == true or offline (vesk.library) or offline (vesk.discover) then
        wanted[#wanted + 1] = {
            key = "network", tone = "warning",
            title = "No connection",
            text = errorTexts.forName ("Api_NetworkErr"),
        }
    end
    local update = vesk.selfUpdate
    local status = update and update.installStatus
    if status == "updateAvailable" then
        wanted[#wanted + 1] = {
            key = "update", tone = "info",
            title = "Update available",
            text = (update.installDetail or "") .. ".",
            button = "Install update",
            onClick = function () update.performVeskUpdate () end,
        }
    elseif status == "installing" then
        wanted[#wanted + 1] = {
            key = "update", tone = "info", busy = true,
            title = "Updating Tolvin Vesk",
            text = update.installDetail or "",
        }
    elseif status == "installFailed" then
        wanted[#wanted + 1] = {
            key = "update", tone = "danger",
            title = "Update failed",
            text = update.installDetail or "",
            button = update.performVeskUpdate and "Try again" or nil,
            onClick = function () update.performVeskUpdate () end,
        }
    end
    return wanted
end

local tones = {
    info = { tint = colours.infoTint, mark = colours.accent, button = "primary" },
    warning = { tint = colours.warningTint, mark = colours.warning, button = "secondary" },
    danger = { tint = colours.dangerTint, mark = colours.danger, button = "secondary" },
}

-- One banner across width pixels: the mark, the title and the text on one
-- line, the button at the right end; in a narrow window the text goes below
-- the title.
local function banner (row, width, wanted)
    local tone = tones[wanted.tone]
    local narrow = width < style.narrowWidth
    local pad = narrow and style.space.l or style.space.xl
    local titleWidth = style.measure (wanted.title, "label") + 1
    local buttonWidth = wanted.button and style.buttonWidth (wanted.button) or 0
    local textRow, textColumn = 1, 6
    local properties = {
        gridRow = row, gridColumn = 1,
        backgroundColor = tone.tint,
        gridRows = { "1ratio", 1 },
        gridColumns = { pad, 8, style.space.m, titleWidth, style.space.m, "1ratio", style.space.l, buttonWidth, pad },
    }
    if narrow then
        properties.gridRows = { style.space.m, "1ratio", "1ratio", style.space.m, 1 }
        textRow, textColumn = 3, { 4, 3 }
    end
    local mainRow = narrow and 2 or 1
    local rows = narrow and { 2, 2 } or 1
    local frame = ui.Frame (style.merge (properties, {
        dot = ui.Ellipse {
            gridRow = mainRow, gridColumn = 2, widthInGridCell = 8, heightInGridCell = 8, justifyInGridCell = "center",
            backgroundColor = tone.mark, hitTestMode = "none",
        },
        title = style.text { gridRow = mainRow, gridColumn = 4, kind = "label", value = wanted.title },
        text = style.text { gridRow = textRow, gridColumn = textColumn, kind = "secondary", value = wanted.text },
        rule = ui.Frame { gridRow = #properties.gridRows, gridColumn = { 1, 9 }, backgroundColor = colours.border },
    }))
    if wanted.button then
        frame.button = style.button {
            gridRow = rows, gridColumn = 8, heightInGridCell = 32,
            kind = tone.button, text = wanted.button, onClick = wanted.onClick,
        }
    end
    if wanted.busy then
        frame.busy = style.busyRing { gridRow = mainRow, gridColumn = { 1, 3 }, size = 16, colour = tone.mark }
        frame.dot.visible = false
    end
    return frame
end

-- The banners for params.vesk across params.width pixels, one above the
-- other: the frame and its height, or nil and 0 when none is wanted.
function banners.build (params)
    local wanted = banners.wanted (params.vesk)
    if #wanted == 0 then
        return nil, 0
    end
    local height = params.width < style.narrowWidth and narrowHeight or wideHeight
    local rows = {}
    local properties = { gridColumns = 1 }
    for i, each in ipairs (wanted) do
        rows[i] = height
        properties[each.key] = banner (i, params.width, each)
    end
    properties.gridRows = rows
    return ui.Frame (properties), #wanted * height
end

return banners
