--** Tolvin Engine config **--
-- The configuration of the end-to-end checks' folder project.
return {
    root = "lift.lua",
    name = "Lift Check",
    companyName = "Tolvin",
    bundleIdentifier = "app.tolvin.LiftCheck",
    version = "0.1.0.0",
}
