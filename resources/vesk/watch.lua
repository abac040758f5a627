-- vesk.watch: several listeners on one app.vesk object.
--
-- Native code tells an object of app.vesk what changed by calling the one
-- function named broadcastChange on it (name, ...): a property that a
-- controller wrote, with its new and old value, or an event such as
-- "productsChanged". Every part of the window that follows an object goes
-- through here, so that none replaces another's broadcastChange.

local watch = {}

-- object -> name -> handlers in registration order; weak keys, so that an
-- object the script replaced goes with its handlers.
local handlersOf = setmetatable ({}, { __mode = "k" })

local function dispatch (self, name, ...)
    local byName = handlersOf[self]
    local handlers = byName and byName[name]
    if handlers == nil then
        return
    end
    -- A copy: a handler may rebuild the window and register new handlers.
    local now = table.move (handlers, 1, #handlers, 1, {})
    for i = 1, #now do
        now[i] (...)
    end
end

-- Calls handler (...) each time native code broadcasts name on object, after
-- the handlers registered before it. Returns a function that removes it.
function watch.on (object, name, handler)
    local byName = handlersOf[object]
    if byName == nil then
        byName = {}
        handlersOf[object] = byName
        object.broadcastChange = dispatch
    end
    local handlers = byName[name] or {}
    byName[name] = handlers
    handlers[#handlers + 1] = handler
    return function ()
        for i = #handlers, 1, -1 do
            if handlers[i] == handler then
                table.remove (handlers, i)
            end
        end
    end
end

-- A set of registrations that end together: a part of the window that is
-- built again registers through its scope, and its builder closes the scope
-- when it throws the part away. scope:on (object, name, handler) registers as
-- watch.on does; scope:close () removes every handler registered through it.
function watch.scope ()
    local removers = {}
    return {
        on = function (_, object, name, handler)
            removers[#removers + 1] = watch.on (object, name, handler)
        end,
        close = function ()
            for i = #removers, 1, -1 do
                removers[i] ()
            end
            removers = {}
        end,
    }
end

return watch
