-- tolvin.engine.connect: the bridge between the Lua object model and the native
-- runtime that mirrors it into the project's "App" tree.
--
-- Before the project script runs, the runtime sets treeRoots[name] = true for
-- every top-level object of the app table that it mirrors. After the script ran
-- it stores five engine callbacks here, all taking object ids:
--   getProperty (id, name)                  -> the node's value, or nil
--   setProperty (id, name, value)
--   childAdded (parentId, 0, key, child)
--   childRemoved (parentId, childId, key)
--   replaceTopLevel (id, newObject)
-- Until they exist, changes stay in Lua; the runtime reads the whole tree then.

local connect = {
    treeRoots = {},
}

-- Called by the runtime when native code added a node under parent's node: makes
-- the matching Lua object of that type under key, without telling the runtime,
-- and returns the new object's id.
function connect.addChildSilent (parent, typeName, key)
    -- Required here: tolvin.object itself requires this module.
    local object = require ("tolvin.object")
    local child = object.new (typeName)
    object.putChildSilently (parent, key, child)
    return object.idOf (child)
end

return connect
