--** Tolvin Engine config **--
-- A configuration whose script fails as it runs.
return { root = "fails.lua", name = "Broken Check" }
