--** Tolvin Engine config **--
-- The product manager's own configuration: its identity and the script that
-- builds its window. It has no audio, so it declares no buses.
return {
    root = "main.lua",
    name = "Tolvin Vesk",
    companyName = "Tolvin",
    bundleIdentifier = "app.tolvin.TolvinVesk",
    version = "1.4.0",
}
