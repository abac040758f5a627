--** Tolvin Engine config **--
-- The default view's project: the product's identity over the view's own
-- script. It declares no buses.
return {
    root = "main.lua",
    name = "Tolvin Vesk",
    companyName = "Tolvin",
    bundleIdentifier = "app.tolvin.TolvinVesk",
    version = "1.4.0",
}
