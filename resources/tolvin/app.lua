-- tolvin.app: the app table, also the global app. Its fields view, audio,
-- automation and those that add-ons register are the project's top-level
-- objects; add-ons also put info, quit and toFront here, and a script may set
-- messageLogged (level, text) and audioIOChanged (configuration).
--
-- Fields live in a table of their own so that every assignment passes here:
-- replacing a mirrored top-level object by another keeps its tree node.

local connect = require ("tolvin.engine.connect")
local object = require ("tolvin.object")

local fields = {}

local function replacesTopLevel (key, old, new)
    return connect.treeRoots[key] and connect.replaceTopLevel ~= nil
        and object.isObject (old) and object.isObject (new) and not rawequal (old, new)
end

app = setmetatable ({}, {
    __index = fields,
    __newindex = function (_, key, value)
        local old = fields[key]
        fields[key] = value
        if replacesTopLevel (key, old, value) then
            connect.replaceTopLevel (object.idOf (old), value)
            object.detach (old)
        end
    end,
    __pairs = function ()
        return next, fields, nil
    end,
})

return app
