--** Tolvin Engine config **--
-- A project whose script replaces its audio graph every second, for
-- tolvin-project --audio: the graph changes while the device plays it.
return {
    root = "main.lua",
    name = "Replacing Graph",
    companyName = "Tolvin",
    bundleIdentifier = "app.tolvin.ReplacingGraph",
    version = "0.1.0.0",
}
