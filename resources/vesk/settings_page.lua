-- vesk.settings_page: the Settings page: the folder below which new products
-- are installed (app.vesk.settings.installLocation) and the sending of the
-- program's logs to support (app.vesk.settings.submitLogs, whose texts errorMsg
-- and successMsg say how it went). build (params) gives the page for
-- params.width × params.height (any width from 480 up); params.vesk is
-- app.vesk and params.watch a vesk.watch scope that is closed when the page is
-- thrown away.
--
-- The button's centre in GUI pixels at scale 1 in the window's natural size
-- (1000 × 680) with no banner shown; tests click there:
--   "Send logs": x = 105, y = 428
local ui = require ("tolvin.ui")
local style = require ("vesk.style")
local folderSetting = require ("vesk.folder_setting")

local page = {}

local space = style.space
-- Where a section's own rows begin, under its heading and explanation.
local rowsY = space.xl + 64

-- A card at y, height high, with a heading and an explanation above its rows.
local function section (y, width, height, heading, explanation)
    return style.card {
        x = 0, y = y, width = width, height = height,
        heading = style.text {
            x = space.xl, y = space.xl - 2, width = width - 2 * space.xl, height = 26, kind = "heading",
            value = heading,
        },
        explanation = style.text {
            x = space.xl, y = space.xl + 26, width = width - 2 * space.xl, height = 22, kind = "secondary",
            value = explanation,
        },
    }
end

local function installLocationSection (settings, watch, y, width)
    local card = section (y, width, rowsY + folderSetting.height + space.xl, "Install location",
                          "New products are installed in folders of their own below this one.")
    card.body.location = folderSetting.build ({
        node = settings.installLocation, label = "Default folder", canLocate = false, watch = watch,
        utilities = settings.utilityFunctions, title = "Choose where new products are installed",
    }, space.xl, rowsY, width - 2 * space.xl)
    return card
end

-- The outcome of a submission beside the button, or on a narrow page on two
-- lines under it.
local function logsSection (settings, watch, y, width, narrow)
    local submitLogs = settings.submitLogs
    local buttonWidth = style.buttonWidth ("Send logs")
    local outcomeHeight = narrow and 44 or 0
    local card = section (y, width, rowsY + style.buttonHeight + outcomeHeight + space.xl, "Help and support",
                          "Something not working? Send the program's logs to our support team.")
    card.body.send = style.button {
        x = space.xl, y = rowsY, width = buttonWidth, height = style.buttonHeight,
        text = "Send logs", kind = "secondary", onClick = function () submitLogs.submit () end,
    }
    local outcomeX = narrow and space.xl or (space.xl + buttonWidth + space.l)
    local outcome = (narrow and style.paragraph or style.text) {
        x = outcomeX, width = width - outcomeX - space.xl, kind = "secondary",
        y = narrow and (rowsY + style.buttonHeight + space.s) or rowsY,
        height = narrow and outcomeHeight or style.buttonHeight,
    }
    card.body.outcome = outcome

    local function show ()
        local failure = submitLogs.errorMsg or ""
        if failure ~= "" then
            outcome.value, outcome.textColor = failure, style.colours.danger
        else
            outcome.value, outcome.textColor = submitLogs.successMsg or "", style.colours.success
        end
    end
    show ()
    watch:on (submitLogs, "errorMsg", show)
    watch:on (submitLogs, "successMsg", show)
    return card
end

function page.build (params)
    local settings = params.vesk.settings
    local narrow = params.width < style.narrowWidth
    local margin = narrow and space.l or space.xxl
    local width = params.width - 2 * margin
    local location = installLocationSection (settings, params.watch, 0, width)
    local logs = logsSection (settings, params.watch, location.height + space.l, width, narrow)
    return ui.Frame {
        width = params.width, height = params.height,
        title = style.text {
            x = margin, y = space.xl, width = width, height = 32, kind = "title", value = "Settings",
        },
        sections = ui.Frame {
            x = margin, y = space.xl + 32 + space.xl, width = width, height = location.height + space.l + logs.height,
            location = location, logs = logs,
        },
    }
end

return page
