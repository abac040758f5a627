-- vesk.folder_setting: one folder setting node (a product's contentLocation or
-- contentLocationBase, the default installLocation) as a row: its name, the
-- folder in force, what became of the last change, and buttons that open the
-- folder chooser. The controller behind the node takes a folder written into
-- "value" and answers in "status" ("success", cleared again after a while, or
-- an error name that stays until the next attempt).

local ui = require ("tolvin.ui")
local style = require ("vesk.style")

local folderSetting = {}

folderSetting.height = 50

local buttonWidth = 104
local buttonHeight = 32

-- What each status name says beside the setting's name.
local statusTexts = {
    success = "Saved",
    errorNotADirectory = "That is a file, not a folder.",
    errorDoesNotExist = "That folder does not exist.",
    errorContentNotFound = "The product's files are not in that folder.",
    errorExistsAndNotEmpty = "That folder is not empty. Choose an empty one, or locate the files.",
    errorWriteProtected = "That folder cannot be written to.",
    errorInternal = "The folder could not be changed.",
}

-- The text and colour for a status name; an empty text for none.
function folderSetting.statusText (status)
    local name = status or ""
    if name == "" then
        return "", style.colours.textMuted
    end
    local text = statusTexts[name] or statusTexts.errorInternal
    return text, name == "success" and style.colours.success or style.colours.danger
end

-- Builds the row at (x, y), width wide. options:
--   node       the setting's node
--   label      its name ("Content folder")
--   utilities  app.vesk.settings.utilityFunctions, whose chooseDirectory (set
--              once the script has run) opens the folder chooser
--   title      the chooser's title
--   canLocate  whether a second button offers a folder that already holds the files
--   watch      the page's vesk.watch scope
--   labelOf    optional: gives the name shown instead of label, read whenever
--              the value, or that of the node labelFollows, changes
--   warningOf  optional: gives, before Change… opens the chooser, a sentence
--              on what a change would do, or nil; with one, the row asks
--              first and the chooser opens only on "Continue…"
--   onChanged  optional: called once a folder chosen was taken
function folderSetting.build (options, x, y, width)
    local node = options.node
    local buttonsWidth = options.canLocate and (2 * buttonWidth + style.space.s) or buttonWidth
    local textWidth = width - buttonsWidth - style.space.l

    local label = style.text {
        x = 0, y = 2, width = textWidth, height = 18, kind = "caption", value = options.label,
    }
    local status = style.text {
        x = 0, y = 2, width = textWidth, height = 18, kind = "caption", justify = "centerRight",
    }
    local path = style.text {
        x = 0, y = 24, width = textWidth, height = 24, value = node.value or "",
    }

    -- Asks for a folder and hands it to the controller; the flag goes first,
    -- so that the attempt the new value starts reads it. Only a change of the
    -- value starts an attempt, and a refused folder stays in it: the same
    -- folder chosen again (to locate the files in it this time, say) passes
    -- through the empty path, which the controller refuses at once.
    local function choose (findExisting)
        options.utilities.chooseDirectory (options.title, node.value or "", function (chosen)
            node.isFindingExistingContent = findExisting
            if node.value == chosen then
                node.value = ""
            end
            node.value = chosen
            -- The controller answers as the value changes.
            if node.status == "success" and options.onChanged then
                options.onChanged ()
            end
        end)
    end

    local buttonY = (folderSetting.height - buttonHeight) // 2
    local row = ui.Frame {
        x = x, y = y, width = width, height = folderSetting.height,
        caption = label, status = status, path = path,
    }

    -- The warning asked about, while the row waits for "Continue…" or "Cancel".
    local asking = nil
    local placeButtons

    local function show ()
        label.value = options.labelOf and options.labelOf () or options.label
        if asking then
            path.value, path.textColor = asking, style.colours.danger
            status.value, status.textColor = "Change the folder?", style.colours.danger
            return
        end
        path.value, path.textColor = node.value or "", style.type.body.textColor
        status.value, status.textColor = folderSetting.statusText (node.status)
    end

    local function ask (warning)
        asking = warning
        placeButtons ()
        show ()
    end

    local function change ()
        local warning = options.warningOf and options.warningOf ()
        if warning then
            ask (warning)
        else
            choose (false)
        end
    end

    local function button (name, buttonX, text, onClick)
        row[name] = style.button {
            x = buttonX, y = buttonY, width = buttonWidth, height = buttonHeight,
            text = text, kind = "secondary", onClick = onClick,
        }
    end

    placeButtons = function ()
        if asking then
            button ("change", width - buttonsWidth, "Continue…", function ()
                ask (nil)
                choose (false)
            end)
        else
            button ("change", width - buttonsWidth, "Change…", change)
        end
        if options.canLocate then
            if asking then
                button ("locate", width - buttonWidth, "Cancel", function () ask (nil) end)
            else
                button ("locate", width - buttonWidth, "Locate…", function () choose (true) end)
            end
        end
    end
    placeButtons ()
    show ()
    options.watch:on (node, "value", show)
    options.watch:on (node, "status", show)
    if options.labelFollows then
        options.watch:on (options.labelFollows, "value", show)
    end
    return row
end

return folderSetting
