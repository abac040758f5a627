-- vesk.product_card: one product of a list as a card: its picture, name,
-- badge, company and sentence, the buttons its state offers, a progress bar
-- while a job waits or runs (its sentence tells how far), what went wrong after a job failed, the
-- question before an uninstall, and, opened by its "Folders" button, its two folder settings.
--
-- The first card's button, in GUI pixels at scale 1 in the window's natural
-- size (1000 × 680) with no banner shown; tests click there:
--   "Install" while the product is ready to install: x = 784, y = 224
--   "Uninstall" once it is installed: x = 784, y = 224
--   "Yes, uninstall" when the card then asks: x = 784, y = 224
--
-- The card follows its product node: every change native code makes reaches
-- it through the page's watch scope, and a change of the card's height is told
-- to the list through onHeightChanged.

local ui = require ("tolvin.ui")
local style = require ("vesk.style")
local errorTexts = require ("vesk.error_texts")
local actions = require ("vesk.product_actions")
local folderSetting = require ("vesk.folder_setting")
local productPicture = require ("vesk.product_picture")

local productCard = {}

local space = style.space
local pictureSize = productPicture.size
local statusHeight = 22
-- The product's properties whose changes the card shows.
local shownProperties = {
    "name", "companyName", "tier", "image", "productStatus", "productDetail",
    "installStatus", "installDetail", "errorCode", "installProgress",
}

local toneColours = {
    good = style.colours.success,
    notice = style.colours.accent,
    busy = style.colours.accent,
    problem = style.colours.danger,
    quiet = style.colours.textSecondary,
}

-- "Tolvin Audio" and, for a tier other than stable, "  ·  beta".
local function metaOf (product)
    local tier = product.tier or ""
    local company = product.companyName or ""
    if tier ~= "" and tier ~= "stable" and tier ~= "unknown" then
        return company .. "  ·  " .. tier
    end
    return company
end

-- Builds the card for the product node, width wide. options:
--   utilities        app.vesk.settings.utilityFunctions (its folder chooser)
--   watch            the page's vesk.watch scope
--   onHeightChanged  called with the card when its height changed
--   onFolderChanged  called once a folder setting took a new folder
--   vesk             app.vesk, whose isOffline the card's sentence follows
function productCard.build (product, width, options)
    local narrow = width < style.narrowWidth - 2 * space.xxl
    local pad = narrow and space.l or space.xl
    local textX = pad + pictureSize + space.l
    local card = { product = product, foldersOpen = false, askingUninstall = false, height = 0 }

    local picture, showPicture = productPicture.build (product, pad, pad)
    local name = style.text { x = textX, y = pad, height = 26, kind = "heading" }
    local meta = style.text { x = textX, y = pad + 28, height = 22, kind = "caption" }
    local detail = style.text { x = textX, y = pad + 52, height = 22, kind = "secondary" }
    local failure = style.paragraph {
        x = textX, width = width - pad - textX, height = narrow and 2 * statusHeight or statusHeight,
        kind = "secondary", textColor = style.colours.danger, visible = false,
    }
    local question = style.paragraph {
        x = textX, width = width - pad - textX, height = 2 * statusHeight, kind = "secondary", visible = false,
    }
    local barWidth = width - pad - textX
    local bar = style.progressBar { x = textX, width = barWidth, height = 6, visible = false }
    bar.width = barWidth
    local divider = style.divider { x = pad, width = width - 2 * pad, height = 1, visible = false }

    -- No file moves with a folder setting: an installed product's files stay behind.
    local function movingWarning ()
        if actions.isInstalled (product) then
            return "The files stay here; locate or install them in the new one."
        end
        return nil
    end

    -- The base folder holds the content folder some levels down: the label says where.
    local function baseLabel ()
        local base = product.contentLocationBase.value or ""
        local folder = product.contentLocation.value or ""
        local prefix = base .. "/"
        if base ~= "" and folder:sub (1, #prefix) == prefix then
            return "Base folder · holds " .. folder:sub (#prefix + 1)
        end
        return "Base folder"
    end

    -- The folder settings, under the texts on a wide card.
    local foldersX = narrow and pad or textX
    local foldersWidth = width - pad - foldersX
    local folderRowsHeight = 2 * folderSetting.height + space.m
    local folderRows = ui.Frame {
        x = foldersX, width = foldersWidth, height = folderRowsHeight, visible = false,
        content = folderSetting.build ({
            node = product.contentLocation, label = "Content folder", canLocate = true, watch = options.watch,
            utilities = options.utilities, title = "Choose the folder for " .. (product.name or ""),
            warningOf = movingWarning, onChanged = options.onFolderChanged,
        }, 0, 0, foldersWidth),
        base = folderSetting.build ({
            node = product.contentLocationBase, label = "Base folder", canLocate = true, watch = options.watch,
            utilities = options.utilities, title = "Choose the base folder for " .. (product.name or ""),
            labelOf = baseLabel, labelFollows = product.contentLocation,
            warningOf = movingWarning, onChanged = options.onFolderChanged,
        }, 0, folderSetting.height + space.m, foldersWidth),
    }

    local frame = style.card {
        x = 0, y = 0, width = width, height = 100,
        picture = picture, name = name, meta = meta, detail = detail, failure = failure, question = question,
        bar = bar, divider = divider, folders = folderRows,
    }
    card.component = frame
    local body = frame.body

    -- The buttons the state offers, and the "Folders" toggle, each with its width.
    local function buttonSpecs ()
        local specs = actions.buttonsOf (product)
        if card.askingUninstall then
            specs = {
                { label = "Cancel", kind = "quiet", cancels = true },
                { label = "Yes, uninstall", call = "productUninstall", kind = "danger" },
            }
        end
        for _, spec in ipairs (specs) do
            spec.width = style.buttonWidth (spec.label)
        end
        local label = card.foldersOpen and "Hide folders" or "Folders"
        return specs, { label = label, folders = true, kind = "quiet", width = style.buttonWidth (label) }
    end

    -- Places the buttons one after another from x, at y: { spec, x, y } each.
    local function inRow (specs, x, y, placements)
        for _, spec in ipairs (specs) do
            placements[#placements + 1] = { spec = spec, x = x, y = y }
            x = x + spec.width + space.s
        end
        return placements
    end

    local function rowWidth (specs)
        local total = 0
        for index, spec in ipairs (specs) do
            total = total + spec.width + (index > 1 and space.s or 0)
        end
        return total
    end

    -- Shows the buttons at their places; the same buttons at the same places stay.
    local shownButtons, shownCount = nil, 0
    local function placeButtons (placements)
        local parts = {}
        for _, place in ipairs (placements) do
            parts[#parts + 1] = place.spec.label .. "@" .. place.x .. "," .. place.y .. (place.spec.kind or "")
        end
        local signature = table.concat (parts, "|")
        if signature == shownButtons then
            return
        end
        shownButtons = signature

        for index, place in ipairs (placements) do
            local spec = place.spec
            body["button" .. index] = style.button {
                x = place.x, y = place.y, width = spec.width, height = style.buttonHeight,
                text = spec.label, kind = spec.kind or (spec.primary and "primary" or "secondary"),
                onClick = function ()
                    if spec.folders then
                        card.foldersOpen = not card.foldersOpen
                        card.update ()
                    elseif spec.url then
                        require ("tolvin.system").launchUrl (spec.url)
                    elseif spec.cancels or spec.asks then
                        card.askingUninstall = spec.asks == true
                        card.update ()
                    else
                        card.askingUninstall = false
                        product[spec.call] (product)
                    end
                end,
            }
        end
        for index = #placements + 1, shownCount do
            body["button" .. index] = nil
        end
        shownCount = #placements
    end

    -- The badge of the state at the start of the line under the name; the
    -- company follows it.
    local shownBadge
    local function placeBadge ()
        local word, tone = actions.badgeOf (product)
        local signature = word and (word .. tone) or ""
        if signature ~= shownBadge then
            shownBadge = signature
            local badge = word and style.badge {
                x = textX, y = pad + 28, height = 22, text = word, colour = toneColours[tone],
            }
            if badge then
                badge.width = badge.widthInGridCell
            end
            body.badge = badge
        end
        return body.badge and (textX + body.badge.width + space.s) or textX
    end

    function card.update ()
        showPicture ()
        -- The question goes once there is nothing left to uninstall or a job took the product.
        if actions.isBusy (product) or not actions.isInstalled (product) then
            card.askingUninstall = false
        end
        local specs, folders = buttonSpecs ()
        -- A wide card has every button in a row at its right; a narrow one
        -- the toggle beside the name and the others under the texts.
        local allSpecs = table.move (specs, 1, #specs, 1, {})
        allSpecs[#allSpecs + 1] = folders
        local textRight = narrow and (width - pad) or (width - pad - rowWidth (allSpecs) - space.l)
        local nameRight = narrow and (width - pad - folders.width - space.s) or textRight
        name.value, name.width = product.name or "", nameRight - textX
        local metaX = placeBadge ()
        meta.value, meta.x, meta.width = metaOf (product), metaX, textRight - metaX
        detail.value, detail.width = actions.detailOf (product, options.vesk.isOffline == true), textRight - textX

        local top = pad + pictureSize
        local busy = actions.isBusy (product)
        local failed = actions.failedJob (product) ~= nil
        local asking = card.askingUninstall
        bar.visible, failure.visible, question.visible = busy, failed and not asking, asking
        if busy then
            local progress = math.max (0, math.min (1, tonumber (product.installProgress) or 0))
            style.setProgress (bar, progress)
            bar.y = top + space.m + (statusHeight - 6) // 2
            top = top + space.m + statusHeight
        elseif asking then
            question.y = top + space.m
            question.value = "Uninstall " .. (product.name or "") .. "? Its files in "
                .. (product.contentLocation.value or "") .. " are removed."
            top = top + space.m + question.height
        elseif failed then
            failure.y = top + space.m
            failure.value = errorTexts.forCode (product.errorCode) or errorTexts.forName ("Unknown")
            top = top + space.m + failure.height
        end

        if narrow then
            local placements = { { spec = folders, x = width - pad - folders.width, y = pad - 6 } }
            if #specs > 0 then
                inRow (specs, pad, top + space.l, placements)
                top = top + space.l + style.buttonHeight
            end
            placeButtons (placements)
        else
            local buttonsY = pad + (pictureSize - style.buttonHeight) // 2
            placeButtons (inRow (allSpecs, width - pad - rowWidth (allSpecs), buttonsY, {}))
        end

        divider.visible, folderRows.visible = card.foldersOpen, card.foldersOpen
        if card.foldersOpen then
            divider.y = top + space.l
            folderRows.y = top + 2 * space.l + 1
            top = folderRows.y + folderRowsHeight
        end

        local height = top + pad
        if height ~= card.height then
            card.height = height
            frame.height = height
            options.onHeightChanged (card)
        end
    end

    card.update ()
    for _, property in ipairs (shownProperties) do
        options.watch:on (product, property, card.update)
    end
    options.watch:on (options.vesk, "isOffline", card.update)
    return card
end

return productCard
