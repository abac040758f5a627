-- A project script for tolvin-lua-run's content test: once the content scan has
-- been published, contentChanged writes what it found in the script's folder and
-- in the user directory onto the view, which the runner then prints.
local ui = require ("tolvin.ui")

app.view = ui.Frame {}

local function describe (group)
    local lines = {}
    for _, item in ipairs (app.content[group] or {}) do
        local line = item.path .. " " .. item.type
        if type (item.metadata) == "table" then
            line = line .. " " .. tostring (item.metadata.title)
        end
        lines[#lines + 1] = line
    end
    return table.concat (lines, ", ")
end

function app.contentChanged ()
    app.view.scriptContent = describe ("script")
    app.view.userContent = describe ("user")
end
