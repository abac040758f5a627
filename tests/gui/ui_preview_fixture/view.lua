-- The view of the reference screenshot: a header text field across a grid of two
-- columns, a stretched background image, a nested grid of coloured cells placed,
-- sized and shifted in them, and a translucent badge stacked above its siblings.
-- The font file lies beside the script, so the text looks the same on every machine.
local ui = require ("tolvin.ui")

app.audio = require ("tolvin.audio").AudioGraph {}

app.view = ui.Frame {
    width = 240, height = 160,
    backgroundColor = 0xff202830,
    gridRows = { 36, "1ratio" },
    gridColumns = 2,
    gridGap = 4,
    gridPad = 6,

    title = ui.TextField {
        gridRow = 1, gridColumn = { 1, 2 },
        value = "Tolvin Vesk 1.4",
        font = "DejaVuSans.ttf", fontSize = 20,
        justify = "center",
        textColor = 0xfff4f0e8,
        backgroundColor = 0xff3050a0,
    },

    tiles = ui.Frame {
        gridRow = 2, gridColumn = 1,
        backgroundImage = "tiles.png",
    },

    cells = ui.Frame {
        gridRow = 2, gridColumn = 2,
        backgroundColor = 0xff406030,
        gridRows = 2, gridColumns = { 20, "1ratio", "2ratio" },
        gridGap = 3, gridPad = 4,
        ui.Frame { gridRow = 1, gridColumn = { 1, 3 }, backgroundColor = 0xffd0c040 },
        ui.Frame { gridRow = 2, gridColumn = 1, backgroundColor = 0xffc05050 },
        ui.Frame {
            gridRow = 2, gridColumn = 2,
            widthInGridCell = 12, heightInGridCell = 12, justifyInGridCell = "bottomRight",
            backgroundColor = 0xff50c0c0,
        },
        ui.Frame {
            gridRow = 2, gridColumn = 3,
            xMarginInGridCell = 4, yMarginInGridCell = 6, xOffsetInGridCell = 3, yOffsetInGridCell = -2,
            backgroundColor = 0xfff0f0f0,
        },
    },

    badge = ui.Frame {
        x = 96, y = 100, width = 48, height = 40, zIndex = 1,
        backgroundColor = 0xa0e02080,
    },
}
