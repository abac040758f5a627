-- tolvin.host.automation: the parameters that a plug-in host sees.

local object = require ("tolvin.object")

return {
    -- The group of automation parameters, app.automation.
    Group = object.class ("AutomationGroup"),
}
