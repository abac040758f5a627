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
        end)
    end

    local buttonY = (folderSetting.height - buttonHeight) // 2
    local row = ui.Frame {
        x = x, y = y, width = width, height = folderSetting.height,
        label = label, status = status, path = path,
        change = style.button {
            x = width - buttonsWidth, y = buttonY, width = buttonWidth, height = buttonHeight,
            text = "Change…", kind = "secondary", onClick = function () choose (false) end,
        },
    }
    if options.canLocate then
        row.locate = style.button {
            x = width - buttonWidth, y = buttonY, width = buttonWidth, height = buttonHeight,
            text = "Locate…", kind = "secondary", onClick = function () choose (true) end,
        }
    end

    local function show ()
        path.value = node.value or ""
        status.value, status.textColor = folderSetting.statusText (node.status)
    end
    show ()
    options.watch:on (node, "value", show)
    options.watch:on (node, "status", show)
    return row
end

return folderSetting
