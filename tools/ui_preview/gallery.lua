-- The widget gallery: one card for each kind of widget the GUI is built from,
-- each named by a text field above it, to look at with
--   tolvin-ui-preview build/tools/ui_preview/gallery.lua
-- The copy in the build tree has the font file its text fields name beside it;
-- its images are in gallery/ (drawn by gallery/make_images.py). Nothing moves
-- by itself, so every screenshot of it is the same.
local ui = require ("tolvin.ui")

app.audio = require ("tolvin.audio").AudioGraph {}

local font = "DejaVuSans.ttf"
local cardColour = 0xff2a323c
local textColour = 0xffe8e4dc
local accent = 0xfff0a030

local function text (properties)
    properties.font = font
    properties.fontSize = properties.fontSize or 12
    properties.textColor = properties.textColor or textColour
    return ui.TextField (properties)
end

-- A card at a cell of the view's grid: its name across the top, then its
-- widgets side by side, one grid column each (each widget names its column).
local function card (row, column, name, columns, widgets)
    local properties = {
        gridRow = row, gridColumn = column,
        backgroundColor = cardColour,
        gridRows = { 18, "1ratio" }, gridColumns = columns,
        gridGap = 4, gridPad = 6,
        text { gridRow = 1, gridColumn = { 1, columns }, value = name, justify = "centerLeft" },
    }
    for _, widget in ipairs (widgets) do
        properties[#properties + 1] = widget
    end
    return ui.Frame (properties)
end

-- What places a widget of a fixed size in the middle of its card's cell.
local function centred (column, width, height, properties)
    properties.gridRow = 2
    properties.gridColumn = column
    properties.widthInGridCell = width
    properties.heightInGridCell = height
    properties.justifyInGridCell = "center"
    return properties
end

app.view = ui.Frame {
    width = 760, height = 480,
    backgroundColor = 0xff161a20,
    gridRows = { 30, "1ratio", "1ratio", "1ratio" },
    gridColumns = 5,
    gridGap = 6, gridPad = 8,

    title = text {
        gridRow = 1, gridColumn = { 1, 5 },
        value = "Tolvin Vesk widget gallery", fontSize = 18,
        backgroundColor = 0xff3050a0,
    },

    card (2, 1, "Frame: grid, colour", 1, {
        ui.Frame {
            gridRow = 2, gridColumn = 1,
            backgroundColor = 0xff406030,
            gridRows = { "1ratio", 24 }, gridColumns = 3,
            gridGap = 3, gridPad = 4,
            ui.Frame { gridRow = 1, gridColumn = { 1, 2 }, backgroundColor = 0xffd0c040 },
            ui.Frame { gridRow = { 1, 2 }, gridColumn = 3, backgroundColor = 0xff5080e0 },
            ui.Frame { gridRow = 2, gridColumn = 1, backgroundColor = 0xffc05050 },
            ui.Frame {
                gridRow = 2, gridColumn = 2, widthInGridCell = 14, heightInGridCell = 14,
                justifyInGridCell = "center", backgroundColor = 0xfff0f0f0,
            },
        },
    }),

    card (2, 2, "Frame: image", 1, {
        ui.Frame { gridRow = 2, gridColumn = 1, backgroundImage = "gallery/background.png" },
    }),

    card (2, 3, "TextField", 1, {
        text (centred (1, 120, 24, {
            value = "Single line", editable = true,
            backgroundColor = 0xff101418, textColor = accent, underline = true,
        })),
    }),

    card (2, 4, "TextField: multi-line", 1, {
        text {
            gridRow = 2, gridColumn = 1,
            multiline = true, justify = "topLeft",
            value = "A multi-line field\nwraps its text and\nkeeps line breaks.",
            backgroundColor = 0xff101418,
        },
    }),

    card (2, 5, "Fader", 2, {
        ui.Fader (centred (1, 28, 100, {
            value = 0.7, thumbWidth = 28, thumbHeight = 14,
            backgroundImage = "gallery/fader_track.png", thumbImage = "gallery/thumb.png",
        })),
        ui.Fader (centred (2, 28, 100, {
            value = 0.25, thumbWidth = 28, thumbHeight = 14,
            backgroundImage = "gallery/fader_track.png", thumbImage = "gallery/thumb.png",
        })),
    }),

    card (3, 1, "SpriteImage", 1, {
        ui.SpriteImage (centred (1, 36, 36, { image = "gallery/sprite_strip.png", numSprites = 4, value = 2 })),
    }),

    card (3, 2, "Dial", 2, {
        ui.Dial (centred (1, 48, 48, { image = "gallery/dial_strip.png", numSprites = 21, value = 0.6 })),
        ui.Dial (centred (2, 48, 48, { image = "gallery/dial_strip.png", numSprites = 21, value = 0.1 })),
    }),

    card (3, 3, "Toggle: off, on", 2, {
        ui.Toggle (centred (1, 44, 24, { image = "gallery/toggle_strip.png", numSprites = 2, value = 0 })),
        ui.Toggle (centred (2, 44, 24, { image = "gallery/toggle_strip.png", numSprites = 2, value = 1 })),
    }),

    card (3, 4, "Button: off, on", 1, {
        ui.Button {
            gridRow = 2, gridColumn = 1, widthInGridCell = 88, heightInGridCell = 28,
            justifyInGridCell = "centerTop", yOffsetInGridCell = 12,
            image = "gallery/button_strip.png", text = "Play", font = font, fontSize = 13, value = 0,
        },
        ui.Button {
            gridRow = 2, gridColumn = 1, widthInGridCell = 88, heightInGridCell = 28,
            justifyInGridCell = "centerBottom", yOffsetInGridCell = -12,
            image = "gallery/button_strip.png", text = "Record", font = font, fontSize = 13, value = 1,
        },
    }),

    card (3, 5, "Rectangle", 2, {
        ui.Rectangle (centred (1, 52, 52, {
            backgroundColor = 0xff3c78c8, strokeColor = 0xffe0e4e8, strokeWidth = 2, cornerRadius = 10,
        })),
        ui.Rectangle (centred (2, 52, 52, {
            backgroundColor = 0xff40a060, cornerRadius = 16, curveTopRight = false, curveBottomLeft = false,
        })),
    }),

    card (4, 1, "Ellipse", 1, {
        ui.Ellipse (centred (1, 90, 56, { backgroundColor = 0xffc05050, strokeColor = accent, strokeWidth = 3 })),
    }),

    card (4, 2, "ArcSegment", 2, {
        ui.ArcSegment (centred (1, 56, 56, {
            backgroundColor = accent, innerHoleProportion = 0,
            rotateDegreeMin = -135, rotateDegreeMax = 135, value = 0.7,
        })),
        ui.ArcSegment (centred (2, 56, 56, {
            backgroundColor = 0xff50c0c0, strokeColor = 0xffe0e4e8, strokeWidth = 1,
            rotateDegreeMin = 0, rotateDegreeMax = 360, value = 0.8, innerHoleProportion = 0.6,
        })),
    }),

    card (4, 3, "SVGPath", 1, {
        ui.SVGPath (centred (1, 100, 60, {
            backgroundColor = 0xffe0c040, strokeColor = 0xff101418, strokeWidth = 1.5,
            viewBox = "0 0 24 24", preserveAspectRatio = true,
            pathDefinition = "M12 1 L15 9 L23 9 L17 14 L19 22 L12 17 L5 22 L7 14 L1 9 L9 9 Z",
        })),
    }),

    card (4, 4, "ScrollFrame", 1, {
        ui.ScrollFrame {
            gridRow = 2, gridColumn = 1,
            scrollBarWidth = 8, scrollBarColor = 0xff8090a0, scrollPositionY = 20,
            content = ui.Frame {
                width = 220, height = 180,
                backgroundColor = 0xff203040,
                gridRows = 4, gridColumns = 4, gridGap = 4, gridPad = 4,
                ui.Frame { gridRow = 1, gridColumn = 1, backgroundColor = 0xffc05050 },
                ui.Frame { gridRow = 2, gridColumn = 2, backgroundColor = 0xff50c050 },
                ui.Frame { gridRow = 3, gridColumn = 3, backgroundColor = 0xff5080e0 },
                ui.Frame { gridRow = 4, gridColumn = 4, backgroundColor = 0xffe0c040 },
                ui.Frame { gridRow = { 1, 2 }, gridColumn = { 3, 4 }, backgroundColor = 0xff806090 },
            },
        },
    }),

    -- A pop-up shows nothing while closed; the frame behind it marks its place.
    card (4, 5, "Popup: closed", 1, {
        ui.Frame {
            gridRow = 2, gridColumn = 1,
            backgroundColor = 0xff404850,
            gridRows = 1, gridColumns = 1, gridPad = 4,
            text { gridRow = 1, gridColumn = 1, value = "anchor", textColor = 0xffb0b8c0 },
            menu = ui.Popup {
                gridRow = 1, gridColumn = 1,
                open = false,
                ui.Frame { width = 120, height = 80, backgroundColor = 0xff303840 },
            },
        },
    }),
}
