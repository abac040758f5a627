-- tolvin.host.automation: the parameters that a plug-in host sees.

local object = require ("tolvin.object")

return {
    -- The group of automation parameters, app.automation, and its subgroups.
    Group = object.class ("AutomationGroup"),
    -- One automated parameter: "parameter" is the target's path in app.audio.
    Parameter = object.class ("AutomationParameter"),
}
