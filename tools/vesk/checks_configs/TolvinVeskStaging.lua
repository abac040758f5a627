--** Tolvin Engine config **--
-- The program's identity as a staging build names it, over the checks' window script.
return {
    root = "window_probe.lua",
    name = "Tolvin Vesk STAGING Beta",
    companyName = "Tolvin",
    bundleIdentifier = "app.tolvin.TolvinVesk",
    version = "1.4.0",
}
