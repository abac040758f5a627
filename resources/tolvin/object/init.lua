-- tolvin.object: the Lua object model that the runtime mirrors into the tree.
--
-- Every object is a table of three raw fields:
--   __meta      { type = node type name, id = integer unique in this state }
--   __props     property name -> value (anything but an object)
--   __children  child key -> child object
-- Reading a field of an object finds, in this order, a function stored on the
-- object itself (so one object may replace a method of its class), a method of its
-- class, a property and a child. Assigning an object makes a child, anything else a
-- property. Once the runtime has stored its engine callbacks, each assignment is
-- also reported to it (functions stay in Lua: they are callbacks, not values).

local connect = require ("tolvin.engine.connect")

local object = {}

local Object = {}          -- the metatable of every object
local classes = {}         -- node type name -> table of methods
local lastId = 0

local function newId ()
    lastId = lastId + 1
    return lastId
end

-- Whether value is an object of this model.
function object.isObject (value)
    return type (value) == "table" and getmetatable (value) == Object
end

-- The id under which the runtime knows the object.
function object.idOf (self)
    return rawget (self, "__meta").id
end

-- The node type name of the object.
function object.typeOf (self)
    return rawget (self, "__meta").type
end

-- Gives the object a fresh id that the runtime does not know, so that changes to
-- an object that was replaced no longer reach the node it had.
function object.detach (self)
    rawget (self, "__meta").id = newId ()
end

-- The same value, and the same kind of number: 3 and 3.0 differ, as in the tree.
local function same (a, b)
    return rawequal (a, b) and math.type (a) == math.type (b)
end

local function setProperty (self, key, value)
    local props = rawget (self, "__props")
    if same (props[key], value) then
        return
    end
    props[key] = value
    if type (value) ~= "function" and connect.setProperty then
        connect.setProperty (object.idOf (self), key, value)
    end
end

local function setChild (self, key, child)
    local children = rawget (self, "__children")
    local old = children[key]
    if rawequal (old, child) then
        return
    end
    if rawget (self, "__props")[key] ~= nil then
        setProperty (self, key, nil)
    end
    children[key] = child
    if old ~= nil and connect.childRemoved then
        connect.childRemoved (object.idOf (self), object.idOf (old), key)
    end
    if child ~= nil and connect.childAdded then
        connect.childAdded (object.idOf (self), 0, key, child)
    end
end

-- Puts child under key without telling the runtime: for children whose node the
-- runtime already has.
function object.putChildSilently (self, key, child)
    rawget (self, "__children")[key] = child
end

function Object.__index (self, key)
    local value = rawget (self, "__props")[key]
    if type (value) == "function" then
        return value
    end
    local class = classes[rawget (self, "__meta").type]
    if class ~= nil and class[key] ~= nil then
        return class[key]
    end
    if value ~= nil then
        return value
    end
    return rawget (self, "__children")[key]
end

function Object.__newindex (self, key, value)
    if object.isObject (value) or (value == nil and rawget (self, "__children")[key] ~= nil) then
        setChild (self, key, value)
    else
        setProperty (self, key, value)
    end
end

-- A new object of the node type, with the fields of init: objects become
-- children, everything else properties.
function object.new (typeName, init)
    local self = setmetatable ({
        __meta = { type = typeName, id = newId () },
        __props = {},
        __children = {},
    }, Object)
    for key, value in pairs (init or {}) do
        if object.isObject (value) then
            rawget (self, "__children")[key] = value
        else
            rawget (self, "__props")[key] = value
        end
    end
    return self
end

-- Declares the class of a node type: methods (optional) are found through every
-- object of that type. The class is also its constructor: Class { field = ... }.
function object.class (typeName, methods)
    local class = methods or {}
    classes[typeName] = class
    return setmetatable (class, {
        __call = function (_, init)
            return object.new (typeName, init)
        end,
    })
end

return object
