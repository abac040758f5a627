--** Tolvin Engine config **--
-- The program's identity over the checks' window script.
return {
    root = "window_probe.lua",
    name = "Tolvin Vesk",
    companyName = "Tolvin",
    bundleIdentifier = "app.tolvin.TolvinVesk",
    version = "1.4.0",
}
