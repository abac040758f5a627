-- Replaces its audio graph every second. A two-frame sprite animates at one
-- frame a second; each new frame installs another chain of low-pass filters
-- between "in" and "out", 50 to 500 of them, so that every install builds a
-- graph of a new size while the driver goes on playing the last one.
local audio = require ("tolvin.audio")
local ui = require ("tolvin.ui")

local lengths = { 50, 200, 500, 120, 350 }
local installs = 0

local function chain (length)
    local graph = {}
    local previous = "in"
    for i = 1, length do
        local name = "lowpass" .. i
        graph[name] = audio.Node { nodeType = "SVF::ResonantLowPassFilter" }
        graph["to" .. name] = audio.Cable { from = previous, to = name .. ".audioIn" }
        previous = name .. ".audioOut"
    end
    graph.output = audio.Cable { from = previous, to = "out" }
    return audio.AudioGraph (graph)
end

local status = ui.TextField {
    x = 52, y = 14, width = 240, height = 20,
    fontSize = 14, textColor = 0xfff4f6f8, justify = "centerLeft",
}

local function replaceGraph ()
    installs = installs + 1
    local length = lengths[(installs - 1) % #lengths + 1]
    app.audio = chain (length)
    status.value = "Graph " .. installs .. ": " .. length .. " filters"
    print ("Replaced the graph (" .. installs .. "): " .. length .. " filters")
end

local tick = ui.SpriteImage {
    x = 16, y = 14, width = 20, height = 20,
    image = "tick.png", numSprites = 2, animated = true, framesPerSecond = 1,
}
tick:on ("value", replaceGraph)

app.view = ui.Frame {
    width = 320, height = 48, backgroundColor = 0xff141a22,
    tick = tick,
    status = status,
}

replaceGraph ()
