-- tolvin.ui: the objects from which the GUI is built.
--
-- Native code tells an object what happened by calling its broadcastChange
-- (self, name, ...):
--   widgets, for mouse events   "mouseEnter", "mouseExit", "mouseDown", "mouseUp",
--                               "mouseDrag", each with one table;
--   text fields, when an edit   "editConfirmed", or "editCanceled" with the
--   ends                        discarded text;
--   the runtime, for a property the property's name, the new value and the old
--   that native code changed    one (nil for a property added or removed).
--
-- Every class here shares two methods:
--   object:on (name, handler)   registers handler (self, ...) for the name;
--   object:broadcastChange (name, ...)
--                               calls the handlers of the name, in the order they
--                               were registered, with (self, ...); a handler
--                               registered meanwhile waits for the next call, and
--                               an error stops the call and reaches the caller
--                               (native callers log it).
-- Handlers are kept here, not in the object: they are never properties, so the
-- runtime never sees them. A function assigned to an object's broadcastChange
-- takes the place of the method for that object (see tolvin.object).

local object = require ("tolvin.object")

-- object -> event name -> handlers in registration order; weak keys, so that a
-- handler that refers to its object keeps neither alive.
local handlersOf = setmetatable ({}, { __mode = "k" })

local methods = {}

function methods.on (self, name, handler)
    if type (name) ~= "string" then
        error ("on: the event name must be a string, got a " .. type (name), 2)
    end
    if type (handler) ~= "function" then
        error ("on: the handler of '" .. name .. "' must be a function, got a " .. type (handler), 2)
    end
    local byName = handlersOf[self]
    if byName == nil then
        byName = {}
        handlersOf[self] = byName
    end
    local handlers = byName[name]
    if handlers == nil then
        handlers = {}
        byName[name] = handlers
    end
    handlers[#handlers + 1] = handler
end

function methods.broadcastChange (self, name, ...)
    local byName = handlersOf[self]
    local handlers = byName and byName[name]
    if handlers == nil then
        return
    end
    for i = 1, #handlers do
        handlers[i] (self, ...)
    end
end

-- A class of its own for the type (object.class gives its table a constructor),
-- holding the shared methods.
local function class (typeName)
    local own = {}
    for name, method in pairs (methods) do
        own[name] = method
    end
    return object.class (typeName, own)
end

return {
    -- A rectangular container of other components; app.view is one.
    Frame = class ("Frame"),
    -- A floating window whose content is its one child, shown while its open
    -- property is true. Native code asks two functions of the object:
    --   position (self, info)    where the window goes: x, y and optionally width
    --                            and height in screen coordinates (rounded to
    --                            whole numbers); without them nothing opens; info
    --                            holds monitorWidth, monitorHeight, anchorX,
    --                            anchorY, anchorWidth, anchorHeight, mouseX, mouseY,
    --                            contentWidth, contentHeight and scaleFactor;
    --   dismiss (self, event)    whether the pop-up closes for event.action
    --                            ("mouseDownOutside", "mouseUpOutside",
    --                            "mouseUpOutsideAfterDrag", "mouseMoveOutside",
    --                            "mouseMoveTowards" or "mouseMoveParentPopup");
    --                            true closes it, false or nil keeps it open, and
    --                            anything else (an error, no such function)
    --                            closes it.
    Popup = class ("Popup"),
    -- A view that scrolls its one child; scrollPositionX and scrollPositionY
    -- follow the user's scrolling, and setting them scrolls.
    ScrollFrame = class ("ScrollFrame"),
    -- Text that the user may edit; its value property holds the text.
    TextField = class ("TextField"),
    -- A linear slider with a thumb image; value runs from 0 to 1. A snap
    -- (self, value) method may return the value a drag should set instead.
    Fader = class ("Fader"),
    -- A rotary slider drawn from a sprite strip; value runs from 0 to 1 and
    -- picks the frame. It may have a snap method like the Fader's.
    Dial = class ("Dial"),
    -- One frame of a sprite strip, optionally animated through the frames.
    SpriteImage = class ("SpriteImage"),
    -- A button drawn from a strip of six frames (off, on, each pressed and
    -- under the mouse); value 1 is on. Clicks do not change value.
    Button = class ("Button"),
    -- A button that shows frame value of a sprite strip. Clicks do not change value.
    Toggle = class ("Toggle"),
    -- Vector shapes, filled with backgroundColor and outlined with strokeColor
    -- and strokeWidth: a rectangle with rounded corners, the ellipse that fills
    -- the component, a pie or ring segment between two angles, and SVG path
    -- data fitted into the component.
    Rectangle = class ("Rectangle"),
    Ellipse = class ("Ellipse"),
    ArcSegment = class ("ArcSegment"),
    SVGPath = class ("SVGPath"),
    -- A child of a component that tells screen readers what the component is:
    -- role, title, description and help.
    AccessibilityHandler = class ("AccessibilityHandler"),
}
