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

-- Where restored snapshots go when the script names no loader
-- (tolvin.media.snapshot). apply hands them to app.snapshot.onApply (state,
-- metadata, projectInfo, path) when the script set one and returns its result;
-- else it warns and returns false. A script may replace apply, or app.snapshot.
local snapshotDefaults = {}
function snapshotDefaults.apply (state, metadata, projectInfo, path)
    if type (snapshotDefaults.onApply) ~= "function" then
        warn ("Snapshot: the script sets no app.snapshot.onApply; nothing was restored.")
        return false
    end
    return snapshotDefaults.onApply (state, metadata, projectInfo, path)
end
fields.snapshot = snapshotDefaults

return app
