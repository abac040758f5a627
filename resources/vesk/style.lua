-- vesk.style: the look of the product manager's window, in one place: its
-- palette, its fonts and type sizes, its spacing, and the widgets every page
-- builds from (text, buttons, cards, badges, progress bars, dividers).
--
-- Every helper takes a table of properties and returns a new ui object; the
-- properties it does not know (grid placement, zIndex, visible ...) are passed
-- on unchanged, so a helper's result goes wherever a ui object may go.

local ui = require ("tolvin.ui")
local layout = require ("tolvin.ui.layout")

local style = {}

-- A calm dark theme: near-black surfaces that lighten as they come forward,
-- one blue accent for what the user may do next, and muted status colours.
style.colours = {
    window = 0xff101317,     -- behind everything
    surface = 0xff161a1f,    -- the header and side areas
    card = 0xff1c2128,       -- a card on the window
    cardHover = 0xff232932,  -- a card or quiet button under the mouse
    raised = 0xff2a313b,     -- a control on a card
    raisedHover = 0xff343c48,
    border = 0xff2a3039,     -- outlines and dividers
    text = 0xffe8ecf1,       -- headings and body text
    textSecondary = 0xffa3adb9,
    textMuted = 0xff6f7a87,
    accent = 0xff4c8dff,
    accentHover = 0xff6aa1ff,
    accentPressed = 0xff3b78e6,
    onAccent = 0xffffffff,
    success = 0xff45c08a,
    warning = 0xffe6a849,
    danger = 0xffef6b73,
    dangerHover = 0xfff3868d,
    infoTint = 0xff172439,   -- banner backgrounds
    warningTint = 0xff2e2517,
    dangerTint = 0xff33191d,
}

-- The product's own fonts (resources Fonts/).
style.fonts = {
    regular = "Fonts/Whyte-Regular.ttf",
    light = "Fonts/Whyte-Light.ttf",
    lightItalic = "Fonts/Whyte-LightItalic.ttf",
    semibold = "Fonts/Whyte-Semibold.ttf",
}

-- The type scale: font and size of each kind of text, with its usual colour.
style.type = {
    display = { font = style.fonts.light, fontSize = 34, textColor = style.colours.text },
    title = { font = style.fonts.semibold, fontSize = 24, textColor = style.colours.text },
    heading = { font = style.fonts.semibold, fontSize = 18, textColor = style.colours.text },
    body = { font = style.fonts.regular, fontSize = 16, textColor = style.colours.text },
    secondary = { font = style.fonts.regular, fontSize = 15, textColor = style.colours.textSecondary },
    caption = { font = style.fonts.regular, fontSize = 13, textColor = style.colours.textMuted },
    label = { font = style.fonts.semibold, fontSize = 15, textColor = style.colours.text },
}

-- Spacing steps in pixels; every margin and gap is one of them.
style.space = { xs = 4, s = 8, m = 12, l = 16, xl = 24, xxl = 32, huge = 48 }

-- Corner radii.
style.radius = { small = 6, medium = 8, large = 12 }

-- The height of every button, and the window's widths: its natural width and
-- the width below which pages lay themselves out in one column.
style.buttonHeight = 36
style.naturalWidth = 1000
style.naturalHeight = 680
style.narrowWidth = 760

-- Copies the fields of each table into a new one, later tables winning.
function style.merge (...)
    local result = {}
    for i = 1, select ("#", ...) do
        for key, value in pairs (select (i, ...) or {}) do
            result[key] = value
        end
    end
    return result
end

-- The fields of properties that a helper does not read itself.
local function without (properties, names)
    local rest = {}
    for key, value in pairs (properties) do
        if not names[key] then
            rest[key] = value
        end
    end
    return rest
end

-- The size of a text on one line as the GUI draws it: width, height.
function style.measure (value, kind)
    local look = style.type[kind or "body"]
    return layout.getSingleLineTextSize { value = value, font = look.font, fontSize = look.fontSize }
end

-- A line of text that the user cannot edit and that lets the mouse through to
-- what lies behind it. properties.kind picks the look from style.type ("body"
-- when absent); any TextField property overrides it.
function style.text (properties)
    local look = style.type[properties.kind or "body"]
    local field = style.merge ({ justify = "centerLeft", hitTestMode = "none" }, look,
                               without (properties, { kind = true }))
    return ui.TextField (field)
end

-- Text that wraps over several lines in its cell.
function style.paragraph (properties)
    return style.text (style.merge ({ multiline = true, justify = "topLeft" }, properties))
end

-- Text that opens a web page: in the accent, underlined under the mouse.
--   value, url; kind as for style.text ("secondary" when absent)
function style.link (properties)
    local field = style.text (style.merge ({ kind = "secondary", textColor = style.colours.accent },
                                           without (properties, { url = true }),
                                           { hitTestMode = "all", mouseCursor = "pointing" }))
    field.accessible = ui.AccessibilityHandler { role = "button", title = properties.value }
    field:on ("mouseEnter", function () field.underline = true end)
    field:on ("mouseExit", function () field.underline = false end)
    field:on ("mouseUp", function (self, event)
        if event.button == "left" and style.isInside (self, event) and properties.url then
            require ("tolvin.system").launchUrl (properties.url)
        end
    end)
    return field
end

-- A filled rounded rectangle that lets the mouse through.
function style.shape (properties)
    return ui.Rectangle (style.merge ({ cornerRadius = style.radius.medium, hitTestMode = "none" }, properties))
end

-- The colours of each kind of button: fill, fill under the mouse, fill while
-- pressed, text, outline.
local buttonLooks = {
    primary = { style.colours.accent, style.colours.accentHover, style.colours.accentPressed, style.colours.onAccent },
    secondary = { style.colours.raised, style.colours.raisedHover, style.colours.raised, style.colours.text },
    danger = { style.colours.dangerTint, 0xff4a2228, style.colours.dangerTint, style.colours.danger,
               0xff5a2a30 },
    quiet = { 0x00000000, style.colours.cardHover, style.colours.raised, style.colours.textSecondary },
}

-- Whether a mouse event's position lies on the component (a release outside
-- it is no click). A component whose size has not been written yet counts as
-- holding every position.
function style.isInside (component, event)
    local width, height = component.width or 0, component.height or 0
    if width <= 0 or height <= 0 then
        return true
    end
    return event.x >= 0 and event.y >= 0 and event.x < width and event.y < height
end

-- The width a button needs for its text.
function style.buttonWidth (text)
    local width = style.measure (text, "label")
    return math.max (width + 2 * style.space.xl, 96)
end

-- A button: a rounded fill with a centred label that lightens under the mouse.
--   text      its label
--   kind      "primary" (the default), "secondary", "danger" or "quiet"
--   onClick   called with no arguments when a click ends on the button
--   enabled   false shows it dimmed and ignores clicks
-- Placed in a grid cell it takes its own width (for its text) and the button
-- height, centred, unless widthInGridCell, heightInGridCell or
-- justifyInGridCell say otherwise.
function style.button (properties)
    local look = buttonLooks[properties.kind or "primary"]
    local enabled = properties.enabled ~= false
    local fill = style.shape {
        gridRow = 1, gridColumn = 1,
        backgroundColor = look[1],
        strokeColor = look[5], strokeWidth = look[5] and 1 or nil,
    }
    local frame = ui.Frame (style.merge ({
        widthInGridCell = style.buttonWidth (properties.text),
        heightInGridCell = style.buttonHeight,
        justifyInGridCell = "center",
        gridRows = 1, gridColumns = 1,
        mouseCursor = enabled and "pointing" or nil,
        opacity = enabled and 1 or 0.45,
    }, without (properties, { text = true, kind = true, onClick = true, enabled = true }), {
        fill = fill,
        label = style.text {
            gridRow = 1, gridColumn = 1, zIndex = 1,
            kind = "label", value = properties.text, textColor = look[4], justify = "center",
        },
        -- Screen readers name it and can press it.
        accessible = ui.AccessibilityHandler { role = "button", title = properties.text },
    }))
    if enabled then
        frame:on ("mouseEnter", function () fill.backgroundColor = look[2] end)
        frame:on ("mouseExit", function () fill.backgroundColor = look[1] end)
        frame:on ("mouseDown", function () fill.backgroundColor = look[3] end)
        frame:on ("mouseUp", function (self, event)
            fill.backgroundColor = look[2]
            if properties.onClick and event.button == "left" and style.isInside (self, event) then
                properties.onClick ()
            end
        end)
    end
    return frame
end

-- The properties that place a component in its parent, as against those of
-- its own grid.
local placement = {
    gridRow = true, gridColumn = true, widthInGridCell = true, heightInGridCell = true,
    justifyInGridCell = true, xOffsetInGridCell = true, yOffsetInGridCell = true,
    xMarginInGridCell = true, yMarginInGridCell = true, zIndex = true,
    x = true, y = true, width = true, height = true, visible = true, opacity = true,
}

local function split (properties)
    local outer, inner = {}, {}
    for key, value in pairs (properties) do
        if placement[key] then
            outer[key] = value
        else
            inner[key] = value
        end
    end
    return outer, inner
end

-- A card: a rounded surface with a faint outline, and on it the frame "body"
-- that holds the content. The placement properties (gridRow, widthInGridCell,
-- x, visible ...) place the card; every other property (gridRows, gridColumns,
-- gridPad, children ...) goes to the body, whose padding is style.space.l
-- unless gridPad says otherwise. surfaceColor replaces the card colour.
function style.card (properties)
    local outer, inner = split (without (properties, { surfaceColor = true }))
    return ui.Frame (style.merge (outer, {
        gridRows = 1, gridColumns = 1,
        surface = style.shape {
            gridRow = 1, gridColumn = 1,
            backgroundColor = properties.surfaceColor or style.colours.card,
            strokeColor = style.colours.border, strokeWidth = 1,
            cornerRadius = style.radius.large,
        },
        body = ui.Frame (style.merge ({ gridPad = style.space.l, gridGap = style.space.s }, inner,
                                      { gridRow = 1, gridColumn = 1, zIndex = 1 })),
    }))
end

-- A small rounded label with a tinted background, for a status ("Installed").
--   text, colour (the text's; the background is the same colour, faint)
function style.badge (properties)
    local colour = properties.colour or style.colours.textSecondary
    local width = style.measure (properties.text, "caption")
    return ui.Frame (style.merge ({
        widthInGridCell = width + 2 * style.space.m,
        heightInGridCell = 22,
        justifyInGridCell = "centerLeft",
        gridRows = 1, gridColumns = 1,
    }, without (properties, { text = true, colour = true }), {
        fill = style.shape {
            gridRow = 1, gridColumn = 1,
            backgroundColor = (colour & 0x00ffffff) | 0x26000000,
            cornerRadius = 11,
        },
        label = style.text {
            gridRow = 1, gridColumn = 1, zIndex = 1,
            kind = "caption", value = properties.text, textColor = colour, justify = "center",
        },
    }))
end

-- The full width of each progress bar; weak keys, so a bar that goes takes its entry.
local barWidths = setmetatable ({}, { __mode = "k" })

-- A progress bar of a fixed width: a track with a fill from the left.
--   width     the bar's width in pixels
--   value     how much is done, from 0 to 1
--   colour    the fill's colour (the accent when absent)
-- style.setProgress (bar, value) moves the fill later.
function style.progressBar (properties)
    local bar = ui.Frame (style.merge ({
        widthInGridCell = properties.width, heightInGridCell = 6, justifyInGridCell = "centerLeft",
        gridRows = 1, gridColumns = 1, hitTestMode = "none",
    }, without (properties, { value = true, colour = true, width = true }), {
        track = style.shape {
            gridRow = 1, gridColumn = 1,
            backgroundColor = style.colours.raised, cornerRadius = 3,
        },
        fill = style.shape {
            gridRow = 1, gridColumn = 1, zIndex = 1, justifyInGridCell = "centerLeft",
            widthInGridCell = 0, heightInGridCell = 6,
            backgroundColor = properties.colour or style.colours.accent, cornerRadius = 3,
        },
    }))
    barWidths[bar] = properties.width
    style.setProgress (bar, properties.value or 0)
    return bar
end

function style.setProgress (bar, value)
    local done = math.max (0, math.min (1, value))
    bar.fill.widthInGridCell = math.floor (barWidths[bar] * done + 0.5)
    bar.fill.visible = done > 0
end

-- The ring that says something is under way: a faint track with an arc of
-- the colour (the accent when absent) on it.
--   size (pixels), colour, and the placement in a grid cell
function style.busyRing (properties)
    local size = properties.size
    local function ring (colour, value, zIndex)
        return ui.ArcSegment {
            gridRow = 1, gridColumn = 1, zIndex = zIndex,
            backgroundColor = colour, innerHoleProportion = 0.78,
            rotateDegreeMin = 0, rotateDegreeMax = 360, value = value, hitTestMode = "none",
        }
    end
    return ui.Frame (style.merge ({
        widthInGridCell = size, heightInGridCell = size, justifyInGridCell = "center",
        gridRows = 1, gridColumns = 1, hitTestMode = "none",
    }, without (properties, { size = true, colour = true }), {
        track = ring (style.colours.raised, 1, 0),
        arc = ring (properties.colour or style.colours.accent, 0.28, 1),
    }))
end

-- A hairline across (or, with vertical = true, down) its grid cell.
function style.divider (properties)
    local vertical = properties.vertical
    return ui.Frame (style.merge ({
        backgroundColor = style.colours.border,
        hitTestMode = "none",
        heightInGridCell = (not vertical) and 1 or nil,
        widthInGridCell = vertical and 1 or nil,
        justifyInGridCell = "center",
    }, without (properties, { vertical = true })))
end

-- An image shown whole at a fixed size in its grid cell.
--   image, size (pixels, square unless width and height are given)
function style.image (properties)
    return ui.SpriteImage (style.merge ({
        widthInGridCell = properties.width or properties.size,
        heightInGridCell = properties.height or properties.size,
        justifyInGridCell = "center",
        numSprites = 1,
        hitTestMode = "none",
    }, without (properties, { size = true, width = true, height = true })))
end

return style
