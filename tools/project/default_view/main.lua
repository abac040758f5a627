-- The default view that tolvin-project's screenshot test opens: the product's
-- name and configured version beside its logo, a button that says hello in
-- the log, and an audio graph that passes the bus "in" through to "out".
-- Its fonts and logos are the program's own resources under Fonts/ and Images/,
-- found among the "factory" resources behind this folder.
local ui = require ("tolvin.ui")
local audio = require ("tolvin.audio")

local fonts = {
    regular = "Fonts/Whyte-Regular.ttf",
    light = "Fonts/Whyte-Light.ttf",
    lightItalic = "Fonts/Whyte-LightItalic.ttf",
}
local colours = {
    window = 0xff141a22,
    card = 0xffe9edf2,
    footer = 0xff0c1016,
    title = 0xfff4f6f8,
    muted = 0xff9aa6b4,
    ink = 0xff1c232c,
}

local function text (properties)
    properties.font = properties.font or fonts.regular
    properties.fontSize = properties.fontSize or 14
    properties.textColor = properties.textColor or colours.title
    properties.justify = properties.justify or "centerLeft"
    return ui.TextField (properties)
end

-- An image shown whole at a fixed size in the middle of its grid cell.
local function logo (row, column, size, image)
    return ui.SpriteImage {
        gridRow = row, gridColumn = column,
        widthInGridCell = size, heightInGridCell = size, justifyInGridCell = "center",
        image = image, numSprites = 1,
    }
end

local hello = ui.Button {
    gridRow = { 2, 3 }, gridColumn = 3,
    widthInGridCell = 120, heightInGridCell = 32, justifyInGridCell = "center",
    image = "Images/ButtonStrip.png", value = 0, text = "Say hello", font = fonts.regular, fontSize = 14,
    textColor = colours.title,
}
hello:on ("mouseUp", function ()
    print ("Hello from " .. app.info.name .. " " .. app.info.version)
end)

app.view = ui.Frame {
    width = 480, height = 300,
    backgroundColor = colours.window,
    gridRows = { 128, "1ratio", 44 },
    gridColumns = 1,

    header = ui.Frame {
        gridRow = 1, gridColumn = 1,
        gridRows = { "1ratio", 40, 24, "1ratio" }, gridColumns = { 128, "1ratio" },
        icon = logo ({ 1, 4 }, 1, 88, "Images/Tolvin_LogoIcon_512x512.png"),
        title = text { gridRow = 2, gridColumn = 2, value = app.info.name, font = fonts.light, fontSize = 34 },
        version = text {
            gridRow = 3, gridColumn = 2, value = "Version " .. app.info.version,
            font = fonts.lightItalic, fontSize = 15, textColor = colours.muted,
        },
    },

    card = ui.Frame {
        gridRow = 2, gridColumn = 1,
        backgroundColor = colours.card,
        gridRows = { "1ratio", 20, 32, "1ratio" }, gridColumns = { 56, "1ratio", 140 },
        gridPad = 8,
        mark = logo ({ 2, 3 }, 1, 32, "Images/Tolvin-Micrologo-Logomark-Black-32x32-Alpha-Channel-RGB.png"),
        line = text { gridRow = 2, gridColumn = 2, value = "Plug-ins and sounds, in one place.", textColor = colours.ink },
        hint = text {
            gridRow = 3, gridColumn = 2, value = "The button writes a line to the log.",
            font = fonts.lightItalic, fontSize = 13, textColor = 0xff56606c,
        },
        hello = hello,
    },

    footer = ui.Frame {
        gridRow = 3, gridColumn = 1,
        backgroundColor = colours.footer,
        gridRows = 1, gridColumns = { 48, "1ratio", 64 },
        mark = logo (1, 1, 32, "Images/Tolvin-Micrologo-Logomark-White-32x32-Alpha-Channel-RGB.png"),
        company = text {
            gridRow = 1, gridColumn = 2, value = app.info.companyName,
            font = fonts.light, fontSize = 13, textColor = colours.muted,
        },
        logomark = logo (1, 3, 36, "Images/Tolvin-Logomark-White-64x64-Alpha-Channel-RGB.png"),
    },
}

-- Each channel of the input goes through on its own and is joined again.
app.audio = audio.AudioGraph {
    split = audio.Node { nodeType = "DualMonoSplitter" },
    merge = audio.Node { nodeType = "DualMonoMerger" },
    input = audio.Cable { from = "in", to = "split.audioIn" },
    left = audio.Cable { from = "split.leftOut", to = "merge.leftIn" },
    right = audio.Cable { from = "split.rightOut", to = "merge.rightIn" },
    output = audio.Cable { from = "merge.audioOut", to = "out" },
}
