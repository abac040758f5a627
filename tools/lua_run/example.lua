-- An example project script for tolvin-lua-run: a view with one button; the
-- audio graph is left to the default.
local ui = require ("tolvin.ui")
local object = require ("tolvin.object")

app.view = ui.Frame {
    title = "Example",
    ok = object.new ("Button", { label = "OK" }),
}
app.view.width = 640
app.view.scale = 1.5
