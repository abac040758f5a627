/*
 * Sends events and property changes from the native side and checks what handlers registered in
 * Lua with on() hear. The fixture loads a small view and connects two widgets to its objects; a
 * test registers recording handlers through eval(), fires broadcastLuaEvent() or changes a node,
 * then compares the Lua list "heard" with the expected lines. That list is not emptied within a
 * test, so a second event adds to what the first one left.
 */
#include "gui/widget_lua_callbacks.h"
#include "scripting/lua_callback_connector.h"
#include "tests/support/lua_table.h"
#include "tests/support/scripting/lua_runtime_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace tolvin;
using test::luaTable;

// A callback source with nothing added, enough to send events without building a GUI component.
struct Widget : LuaRuntime::LuaCallbackSource
{
};

// A view holding one object of each class of tolvin.ui, each with a property "title".
// listen (object, name, tag) registers a handler that writes "tag self? arguments..."
// into "heard": self? tells whether the handler got the object it was registered on;
// tables are written as their sorted fields, so that every argument shows.
constexpr const char* script = R"lua(
ui = require ('tolvin.ui')
app.audio = require ('tolvin.audio').AudioGraph {}
app.view = ui.Frame {
    title = 'view',
    field = ui.TextField { title = 'old', value = 'abc' },
    access = ui.AccessibilityHandler { title = 'old', role = 'button' },
    other = ui.Frame { title = 'old' },
}

heard = {}

function describe (value)
    if type (value) ~= 'table' then
        return tostring (value)
    end
    local fields = {}
    for k, v in pairs (value) do
        fields[#fields + 1] = tostring (k) .. '=' .. describe (v)
    end
    table.sort (fields)
    return '{' .. table.concat (fields, ',') .. '}'
end

function recorder (object, tag)
    return function (self, ...)
        local parts = { tag, tostring (rawequal (self, object)) }
        for i = 1, select ('#', ...) do
            parts[#parts + 1] = describe ((select (i, ...)))
        end
        heard[#heard + 1] = table.concat (parts, ' ')
    end
end

function listen (object, name, tag)
    object:on (name, recorder (object, tag))
end
)lua";

class UiEventHandlers : public test::LuaRuntimeFixture
{
protected:
    void SetUp() override
    {
        tree = load (script);
        ASSERT_TRUE (tree.isValid());
        view = childNamed (tree, "view");
        for (auto [source, name] : { std::pair { &field, "field" }, { &other, "other" } })
        {
            // The connector is a temporary, so the connection has to outlast it. A fatal failure
            // here keeps the test body from running.
            LuaCallbackConnectorImpl (*runtime).connect (*source, childNamed (view, name));
            ASSERT_NE (source->getRuntime(), nullptr) << name;
        }
        // Drops what loading logged, so that tests expecting an empty log, or exactly one entry,
        // see their own messages alone.
        log.clear();
    }

    std::vector<std::string> heard() const { return strings ("heard"); }

    DataTree tree, view;
    // The view's third object, "access", gets no widget: the tests use it for property changes
    // alone, which are made on its node.
    Widget field, other;
};

struct EventCase
{
    const char* name;
    juce::var argument;   // as the widget hands it over
    const char* expected; // how the handlers see it
};

void PrintTo (const EventCase& c, std::ostream* os)
{
    *os << c.name;
}

class UiEventHandlersForEvents : public UiEventHandlers, public ::testing::WithParamInterface<EventCase>
{
};

TEST_P (UiEventHandlersForEvents, ReachEveryHandlerOfTheirNameOnTheirObjectInOrder)
{
    const auto& c = GetParam();
    const auto name = std::string ("'") + c.name + "'";
    // Two of these four handlers may run: one of the others listens for another name, and one sits
    // on another object. Comparing the whole list shows that those stay silent and that the rest
    // run in the order of registration.
    eval ("listen (app.view.field, " + name
          + ", 'first')\n"
            "listen (app.view.field, 'value', 'another name')\n"
            "listen (app.view.other, "
          + name
          + ", 'another object')\n"
            "listen (app.view.field, "
          + name + ", 'second')");

    EXPECT_TRUE (broadcastLuaEvent (field, c.name, c.argument).has_value());
    // "true" is the recorder's note that self was the right object: mouseEnter gives "first true
    // {x=1,y=2}", then the same with "second".
    const auto expected = std::string (" true ") + c.expected;
    EXPECT_EQ (heard(), (std::vector<std::string> { "first" + expected, "second" + expected }));
    EXPECT_TRUE (log.texts().empty());
}

// Whole numbers have to reach Lua as integers: a float would be written as 1.0. A void var must
// still arrive as an argument, since the recorder counts with select ('#') and writes "nil" for
// it. The event names also become test names, so they must be unique.
INSTANTIATE_TEST_SUITE_P (
    Widgets, UiEventHandlersForEvents,
    ::testing::Values (EventCase { "mouseEnter", luaTable ({}, { { "x", 1 }, { "y", 2 } }), "{x=1,y=2}" },
                       EventCase { "mouseExit", luaTable ({}, { { "x", -1 } }), "{x=-1}" },
                       EventCase { "mouseDown",
                                   luaTable ({}, { { "button", "left" },
                                                   { "modifiers", luaTable ({}, { { "shift", true } }) } }),
                                   "{button=left,modifiers={shift=true}}" },
                       EventCase { "mouseUp", luaTable ({}, { { "downX", 3 }, { "x", 5 } }), "{downX=3,x=5}" },
                       EventCase { "mouseDrag", luaTable ({}, { { "x", 2.5 } }), "{x=2.5}" },
                       EventCase { "editConfirmed", juce::var(), "nil" },
                       EventCase { "editCanceled", juce::var ("typed text"), "typed text" }),
    [] (const auto& info) { return std::string (info.param.name); });

class UiEventHandlersForClasses : public UiEventHandlers, public ::testing::WithParamInterface<const char*>
{
};

TEST_P (UiEventHandlersForClasses, HearNativePropertyChangesWithTheNewAndTheOldValue)
{
    const std::string child = GetParam();
    auto node = childNamed (view, child);
    eval ("listen (app.view." + child
          + ", 'title', 'title')\n"
            "listen (app.view."
          + child + ", 'extra', 'extra')");

    // Handlers get the new value, then the old one: setting gives "new old", removing gives "nil
    // new", and a property that did not exist before has nil as its old value.
    node.setProperty ("title", "new", nullptr);
    node.removeProperty ("title", nullptr);
    node.setProperty ("extra", 5, nullptr);
    EXPECT_EQ (heard(), (std::vector<std::string> { "title true new old", "title true nil new", "extra true 5 nil" }));
    EXPECT_TRUE (log.texts().empty());
}

INSTANTIATE_TEST_SUITE_P (EveryClass, UiEventHandlersForClasses, ::testing::Values ("field", "access", "other"),
                          [] (const auto& info) { return std::string (info.param); });

TEST_F (UiEventHandlers, StayOutOfTheTree)
{
    const auto node = childNamed (view, "field");
    const auto properties = node.getProperties();
    // One object is already in the tree when its handler is registered, the other joins
    // afterwards; neither order may leave a trace in properties or children.
    eval ("listen (app.view.field, 'mouseDown', 'down')\n"
          "local added = ui.Frame {}\n"
          "listen (added, 'mouseDown', 'down')\n"
          "app.view.added = added");

    EXPECT_EQ (node.getProperties(), properties);
    EXPECT_EQ (node.getNumChildren(), 0);
    const auto added = childNamed (view, "added");
    ASSERT_TRUE (added.isValid());
    EXPECT_EQ (added.getNumProperties(), 2); // "__objectName" and "__objectId"
    EXPECT_EQ (added.getNumChildren(), 0);
    // rawget goes past the object's metamethods to its own "__props" table, where a handler stored
    // as a property would show as one more field.
    EXPECT_EQ (value<std::string> ("describe (rawget (app.view.field, '__props'))"), "{title=old,value=abc}");
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (UiEventHandlers, AFailingHandlerEndsTheCallWhichIsLogged)
{
    eval ("listen (app.view.field, 'mouseDown', 'before')\n"
          "app.view.field:on ('mouseDown', function () error ('handler broke') end)\n"
          "listen (app.view.field, 'mouseDown', 'after')");

    // The empty optional tells the sender that the call failed. The handler before the error has
    // run, the one after it has not.
    EXPECT_FALSE (broadcastLuaEvent (field, "mouseDown", luaTable ({})).has_value());
    EXPECT_EQ (heard(), (std::vector<std::string> { "before true {}" }));
    ASSERT_EQ (log.texts().size(), 1u);
    EXPECT_NE (log.texts()[0].find ("handler broke"), std::string::npos) << log.texts()[0];

    // The next event starts again from the first handler.
    broadcastLuaEvent (field, "mouseDown", luaTable ({}));
    // The broken handler is still registered, so this call stops before 'after' too.
    EXPECT_EQ (heard(), (std::vector<std::string> { "before true {}", "before true {}" }));
}

TEST_F (UiEventHandlers, AHandlerRegisteredDuringACallWaitsForTheNextOne)
{
    // The global "registered" lets the first event alone add a handler; without it the second
    // event would add another. If the running call took in new handlers, 'late' would already be
    // heard after the first event.
    eval ("app.view.field:on ('mouseUp', function (self)\n"
          "    heard[#heard + 1] = 'first'\n"
          "    if not registered then registered = true listen (self, 'mouseUp', 'late') end\n"
          "end)");

    broadcastLuaEvent (field, "mouseUp", luaTable ({}));
    EXPECT_EQ (heard(), (std::vector<std::string> { "first" }));
    broadcastLuaEvent (field, "mouseUp", luaTable ({}));
    EXPECT_EQ (heard(), (std::vector<std::string> { "first", "first", "late true {}" }));
}

TEST_F (UiEventHandlers, AFunctionAssignedToBroadcastChangeReplacesTheHandlersForThatObject)
{
    // The assignment comes after the handlers are registered and covers the field alone: its
    // handler falls silent, while the one on the other object still runs.
    eval ("listen (app.view.field, 'mouseDown', 'handler')\n"
          "listen (app.view.other, 'mouseDown', 'handler')\n"
          "app.view.field.broadcastChange = function (self, name) heard[#heard + 1] = 'own ' .. name end");

    broadcastLuaEvent (field, "mouseDown", luaTable ({}));
    broadcastLuaEvent (other, "mouseDown", luaTable ({}));
    EXPECT_EQ (heard(), (std::vector<std::string> { "own mouseDown", "handler true {}" }));
}

TEST_F (UiEventHandlers, OnRefusesANameThatIsNoStringAndAHandlerThatIsNoFunction)
{
    const struct
    {
        const char* call;
        const char* message;
    } cases[] = {
        { "app.view.field:on (1, print)", "on: the event name must be a string, got a number" },
        { "app.view.field:on ('mouseDown', 'print')",
          "on: the handler of 'mouseDown' must be a function, got a string" },
    };
    for (const auto& c : cases)
    {
        try
        {
            eval (c.call);
            ADD_FAILURE() << c.call << " raised no error";
        }
        catch (const lua::Error& error)
        {
            // Blamed on the caller's line, not on the module.
            const std::string what = error.what();
            // The chunk name shows its own source, so the expected text starts with [string
            // "app.view.field:on (1, print)"]:1: and goes on with the message. Calls added here
            // should stay on one short line, because Lua shortens long chunk names.
            EXPECT_NE (what.find (std::string ("[string \"") + c.call + "\"]:1: " + c.message), std::string::npos)
                << what;
        }
    }
    EXPECT_EQ (heard(), std::vector<std::string> {});
}

TEST_F (UiEventHandlers, AnObjectIsCollectedWithTheHandlersThatReferToIt)
{
    // The handler refers to the object it is registered on, a cycle that can be collected as long
    // as nothing outside holds the handlers; the weak key in "seen" then vanishes. The object is
    // made inside a function so that no live local refers to it. One collection may not be enough:
    // Lua drops an object with a finalizer from weak keys only in the cycle after the finalizer
    // ran.
    EXPECT_TRUE (value<bool> ("(function ()\n"
                              "    local seen = setmetatable ({}, { __mode = 'k' })\n"
                              "    local function make ()\n"
                              "        local gone = ui.Frame {}\n"
                              "        gone:on ('mouseDown', function () return gone end)\n"
                              "        seen[gone] = true\n"
                              "    end\n"
                              "    make ()\n"
                              "    collectgarbage ()\n"
                              "    collectgarbage ()\n"
                              "    return next (seen) == nil\n"
                              "end) ()"));
}
} // namespace
