/*
 * Exercises the calls from C++ into the Lua members hitTest, snap, dismiss, position and
 * broadcastChange of a widget's object. The fixture loads a view, connects a C++ source to the
 * widget's Lua object and lets each test define members as Lua snippets before calling them. The
 * callLua functions and broadcastLuaEvent give an empty optional when there is no usable answer;
 * popupShouldClose and findPopupPlacement build on such answers and log an error for a missing
 * one. The captured log and the Lua stack height are checked along the way, so a call must neither
 * report more than expected nor leave values behind.
 */
#include "foundation/logging.h"
#include "gui/widget_lua_callbacks.h"
#include "scripting/lua_callback_connector.h"
#include "scripting/quit_on_error.h"
#include "tests/support/lua_table.h"
#include "tests/support/quit_loop.h"
#include "tests/support/scripting/lua_runtime_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{
using namespace tolvin;
using test::luaTable;

// Adds nothing to the callback source: its link to a Lua object comes from the connection made in
// SetUp. A default-constructed one has no such link, which the test of absent objects uses.
struct Widget : LuaRuntime::LuaCallbackSource
{
};

// How the traceback of an error raised in a member defined by WidgetLuaCallbacks::define ends.
const std::string traceback = "\nstack traceback:\n\twidget line:1 in function <widget:1>";

// A view with one widget whose Lua object is the global "w", and a source connected to it.
class WidgetLuaCallbacks : public test::LuaRuntimeFixture
{
protected:
    // The order matters: the view must be loaded before its widget can be looked up and connected,
    // and the log is emptied last so that a test sees only what its own calls report.
    void SetUp() override
    {
        // An object of a type without a class, so that it has no member the test did not give it.
        const auto tree = load ("app.view = require ('tolvin.ui').Frame {\n"
                                "    widget = require ('tolvin.object').new ('Widget', {}) }\n"
                                "w = app.view.widget");
        // A failed assertion leaves SetUp at once and the test body is not run, so nothing below
        // works on an invalid tree.
        ASSERT_TRUE (tree.isValid());
        LuaCallbackConnectorImpl (*runtime).connect (widget, childNamed (childNamed (tree, "view"), "widget"));
        ASSERT_NE (widget.getRuntime(), nullptr);
        log.clear();
    }

    // Runs Lua code that defines the widget's members, under the chunk name "widget".
    void define (const std::string& code)
    {
        // The chunk name turns up in the expected errors as "widget line:1", so code whose error
        // text is compared has to stay on one line.
        ASSERT_TRUE (LuaRuntime::runLuaSnippet (runtime->getState(), "widget", code.c_str())) << code;
    }

    // Defines every member of the widget with the same body.
    void defineAll (const std::string& body)
    {
        // The colon syntax gives the functions a hidden self parameter. Other arguments are not
        // named, so a body passed here cannot refer to them.
        for (const auto* name : { "hitTest", "snap", "dismiss", "position", "broadcastChange" })
            define (std::string ("function w:") + name + " () " + body + " end");
    }

    // Compared before and after a call to show that it popped whatever it pushed. A leak of one
    // value per call would raise the height by one each time.
    int stackTop() const { return lua_gettop (runtime->getState()); }

    // The severities of the logged lines in order, to be compared beside their texts.
    std::vector<int> levels() const
    {
        std::vector<int> result;
        for (const auto& line : log.lines())
            result.push_back (line.level);
        return result;
    }

    Widget widget;
};

TEST_F (WidgetLuaCallbacks, BooleanAnswersOfHitTestAndDismiss)
{
    // Only the first result counts, and nil or no result is taken as false. Lua's truthiness does
    // not apply: 1, 0, 'true' and {} would all be true in a Lua condition, but here they are no
    // answer.
    const struct
    {
        const char* body;
        std::optional<bool> result;
    } cases[] = {
        { "return true", true },
        { "return false", false },
        { "return false, true", false },
        { "return nil", false },
        { "", false },
        { "return 1", std::nullopt },
        { "return 0", std::nullopt },
        { "return 'true'", std::nullopt },
        { "return {}", std::nullopt },
    };

    // Taken once before the loop, so that a value left behind by one case is not accepted as the
    // starting height of the next.
    const auto top = stackTop();
    for (const auto& c : cases)
    {
        defineAll (c.body);
        EXPECT_EQ (callLuaHitTest (widget, 1, 2), c.result) << c.body;
        EXPECT_EQ (callLuaDismiss (widget, "mouseDownOutside"), c.result) << c.body;
        EXPECT_EQ (stackTop(), top) << c.body;
    }
    // A result of the wrong type is not reported at this level; popupShouldClose adds the message
    // for dismiss.
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (WidgetLuaCallbacks, SnapAnswersANumber)
{
    // The argument is 0.75, so "value * 2" answers 1.5. Lua integers are accepted and converted,
    // math.maxinteger rounding to 2^63 as a double. The string '3' is refused although Lua
    // arithmetic would convert it.
    const struct
    {
        const char* body;
        std::optional<double> result;
    } cases[] = {
        { "return 3", 3.0 },
        { "return 2.5", 2.5 },
        { "return value * 2", 1.5 },
        { "return math.maxinteger", 9223372036854775807.0 },
        { "return '3'", std::nullopt },
        { "return nil", std::nullopt },
        { "", std::nullopt },
        { "return true", std::nullopt },
    };

    const auto top = stackTop();
    for (const auto& c : cases)
    {
        define (std::string ("function w:snap (value) ") + c.body + " end");
        // The optionals are compared exactly, which works because 0.75, 1.5 and 2.5 have exact
        // binary forms.
        EXPECT_EQ (callLuaSnap (widget, 0.75), c.result) << c.body;
        EXPECT_EQ (stackTop(), top) << c.body;
    }
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (WidgetLuaCallbacks, PositionAnswersAPlacement)
{
    // Stands both for an absent width or height inside a placement and for no placement at all.
    const auto none = std::nullopt;
    // The first two results must be numbers; the third and fourth may be nil or missing, and a
    // fifth is ignored. One bad value discards the whole placement, even when it is only the
    // width, as with 3e9: a float above the int maximum of 2147483647 is refused, whereas an
    // integer that large would wrap.
    const struct
    {
        const char* results;
        std::optional<PopupPlacement> placement;
    } cases[] = {
        { "10, 20", PopupPlacement { 10, 20, none, none } },
        { "10, 20, 300, 400", PopupPlacement { 10, 20, 300, 400 } },
        { "10, 20, nil, 400", PopupPlacement { 10, 20, none, 400 } },
        { "10, 20, 300, nil, 'ignored'", PopupPlacement { 10, 20, 300, none } },
        // Floats are rounded, halves away from zero.
        { "10.5, 20", PopupPlacement { 11, 20, none, none } },
        { "-2.5, 2.4999", PopupPlacement { -3, 2, none, none } },
        { "3.0, 4.0, 5.5, 6.5", PopupPlacement { 3, 4, 6, 7 } },
        // Integers keep their low 32 bits.
        { "(1 << 40) + 7, -1", PopupPlacement { 7, -1, none, none } },
        { "0xffffffff, 0x80000000", PopupPlacement { -1, -2147483647 - 1, none, none } },
        { "10", none },
        { "", none },
        { "nil, 20", none },
        { "'10', 20", none },
        { "10, 20, '300'", none },
        { "10, 20, 300, true", none },
        { "{ 10, 20 }", none },
        // Floats without an int form.
        { "0 / 0, 20", none },
        { "10, 1 / 0", none },
        { "10, 20, 3e9", none },
        { "-3e9, 20", none },
    };

    const auto top = stackTop();
    for (const auto& c : cases)
    {
        define (std::string ("function w:position () return ") + c.results + " end");
        EXPECT_EQ (callLuaPosition (widget, luaTable ({})), c.placement) << c.results;
        EXPECT_EQ (stackTop(), top) << c.results;
    }
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (WidgetLuaCallbacks, BroadcastChangeSucceedsOnlyWhenItReturnsNothing)
{
    // Returning nil counts as returning nothing. A returned false makes the call fail just as true
    // does, so the result says nothing about whether the event was handled.
    const struct
    {
        const char* body;
        bool succeeded;
    } cases[] = {
        { "", true },          { "return nil", true }, { "return true", false }, { "return false", false },
        { "return 0", false },
    };

    for (const auto& c : cases)
    {
        define (std::string ("function w:broadcastChange () ") + c.body + " end");
        EXPECT_EQ (broadcastLuaEvent (widget, "mouseEnter", luaTable ({})).has_value(), c.succeeded) << c.body;
    }
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (WidgetLuaCallbacks, EachMemberGetsItsObjectAndItsArguments)
{
    // The two math.type results are joined, so "integerinteger" below shows that both coordinates
    // arrive as Lua integers and not as floats such as 12.0.
    define ("function w:hitTest (x, y) got = { self = self, x = x, y = y, kind = math.type (x) .. math.type (y) } "
            "return true end");
    EXPECT_EQ (callLuaHitTest (widget, 12, -3), true);
    // rawequal compares identity and bypasses any __eq metamethod, so self must be the very object
    // in the view and not a copy of it.
    EXPECT_TRUE (value<bool> ("rawequal (got.self, app.view.widget)"));
    EXPECT_EQ (value<int> ("got.x"), 12);
    EXPECT_EQ (value<int> ("got.y"), -3);
    EXPECT_EQ (value<std::string> ("got.kind"), "integerinteger");

    // The argument 2.0 has a whole value but must still arrive as a float, since Lua formats and
    // divides integers differently.
    define ("function w:snap (value) got = { self = self, kind = math.type (value) } return value end");
    EXPECT_EQ (callLuaSnap (widget, 2.0), 2.0);
    EXPECT_TRUE (value<bool> ("rawequal (got.self, app.view.widget)"));
    EXPECT_EQ (value<std::string> ("got.kind"), "float");

    define ("function w:dismiss (event) got = { self = self, event = event } return false end");
    EXPECT_EQ (callLuaDismiss (widget, "mouseMoveOutside"), false);
    EXPECT_TRUE (value<bool> ("rawequal (got.self, app.view.widget)"));
    EXPECT_EQ (value<std::string> ("got.event.action"), "mouseMoveOutside");
    // Counts the keys of the event table: action is its only entry.
    EXPECT_EQ (value<int> ("(function () local n = 0 for _ in pairs (got.event) do n = n + 1 end return n end) ()"), 1);

    // Returns a point just below the anchor: x is 100 and y is 50 + 20 = 70, which the placement
    // must show without a width or height.
    define ("function w:position (info) got = { self = self, info = info } "
            "return info.anchorX, info.anchorY + info.anchorHeight end");
    const auto info = luaTable ({}, { { "monitorWidth", 1920 },
                                      { "monitorHeight", 1040 },
                                      { "anchorX", 100 },
                                      { "anchorY", 50 },
                                      { "anchorWidth", 80 },
                                      { "anchorHeight", 20 },
                                      { "mouseX", 110 },
                                      { "mouseY", 55 },
                                      { "contentWidth", 200 },
                                      { "contentHeight", 150 },
                                      { "scaleFactor", 1.25 } });
    EXPECT_EQ (callLuaPosition (widget, info), (PopupPlacement { 100, 70, std::nullopt, std::nullopt }));
    EXPECT_TRUE (value<bool> ("rawequal (got.self, app.view.widget)"));
    // The fraction must survive the conversion of the info table, which also holds whole numbers.
    EXPECT_EQ (value<double> ("got.info.scaleFactor"), 1.25);
    EXPECT_EQ (value<int> ("got.info.contentHeight"), 150);

    // The body only assigns and returns nothing, which is what makes the broadcasts below succeed.
    define ("function w:broadcastChange (name, argument) got = { self = self, name = name, argument = argument } end");
    // Nested one level deeper than the event's own table, to show that inner tables are converted
    // too.
    const auto modifiers = luaTable ({}, { { "any", luaTable ({}, { { "ctrl", true } }) } });
    EXPECT_TRUE (broadcastLuaEvent (widget, "mouseDown",
                                    luaTable ({}, { { "x", 4 }, { "button", "left" }, { "modifiers", modifiers } })));
    EXPECT_TRUE (value<bool> ("rawequal (got.self, app.view.widget)"));
    EXPECT_EQ (value<std::string> ("got.name"), "mouseDown");
    EXPECT_EQ (value<int> ("got.argument.x"), 4);
    EXPECT_EQ (value<std::string> ("got.argument.button"), "left");
    EXPECT_TRUE (value<bool> ("got.argument.modifiers.any.ctrl"));

    // The argument need not be a table; plain text reaches Lua as a string.
    EXPECT_TRUE (broadcastLuaEvent (widget, "editCanceled", juce::var ("typed text")));
    EXPECT_EQ (value<std::string> ("got.name"), "editCanceled");
    EXPECT_EQ (value<std::string> ("got.argument"), "typed text");
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (WidgetLuaCallbacks, AMemberMayRemoveItsOwnObject)
{
    // The object leaves the view while its own function is still running. The call must cope with
    // that and still deliver the answer true.
    define ("function w:dismiss () app.view.widget = nil return true end");
    EXPECT_EQ (callLuaDismiss (widget, "mouseUpOutside"), true);
    // The source keeps its object id, but looking that id up finds nothing any more.
    EXPECT_EQ (runtime->findCallbackObject (widget.getObjectId()), nullptr);
    // The object is gone: nothing more is called.
    EXPECT_EQ (callLuaDismiss (widget, "mouseUpOutside"), std::nullopt);
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (WidgetLuaCallbacks, NothingIsCalledWithoutAnObjectOrAFunction)
{
    // Tries all five calls on one source. An empty function would make hitTest and dismiss answer
    // false, so an empty optional shows that no function was run.
    const auto expectNoAnswers = [] (const Widget& source, const char* why)
    {
        EXPECT_EQ (callLuaHitTest (source, 0, 0), std::nullopt) << why;
        EXPECT_EQ (callLuaSnap (source, 1.0), std::nullopt) << why;
        EXPECT_EQ (callLuaDismiss (source, "mouseDownOutside"), std::nullopt) << why;
        EXPECT_EQ (callLuaPosition (source, luaTable ({})), std::nullopt) << why;
        EXPECT_EQ (broadcastLuaEvent (source, "mouseExit", luaTable ({})), std::nullopt) << why;
    };

    expectNoAnswers (widget, "no members");
    // The last value is a table that Lua itself could call through __call. It is refused like the
    // others: the member has to be a real function.
    for (const auto* value : { "1", "'function'", "{}", "setmetatable ({}, { __call = function () return true end })" })
    {
        // Puts working functions in place first, so that the assignments below replace something
        // that would have answered.
        defineAll ("");
        for (const auto* name : { "hitTest", "snap", "dismiss", "position", "broadcastChange" })
            define (std::string ("w.") + name + " = " + value);
        expectNoAnswers (widget, value);
    }
    expectNoAnswers (Widget {}, "unconnected");

    // The functions leave a trace in a global, which the check below reads after the object has
    // been removed. It stays nil if none of them ran.
    defineAll ("called = true");
    define ("app.view.widget = nil");
    expectNoAnswers (widget, "object removed");
    EXPECT_TRUE (eval ("return called").type() == lua::Type::nil);
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (WidgetLuaCallbacks, LuaErrorsAreLoggedFormattedAndGiveNoAnswer)
{
    // An error raised with level 0 carries no position, so 'plain' is logged without "widget
    // line:1". An error value that is a table has no text and gets the general message. For the
    // call of an undefined global, the hint follows the traceback.
    const struct
    {
        const char* member;
        const char* code;
        std::string logged;
    } cases[] = {
        { "hitTest", "function w:hitTest () error ('no hit here') end", "widget line:1 no hit here" + traceback },
        { "snap", "function w:snap () local t = {} return t.x.y end",
          "widget line:1 attempt to index a nil value (field 'x')" + traceback },
        { "dismiss", "function w:dismiss () error ('plain', 0) end", "plain" + traceback },
        { "position", "function w:position () return notDefined () end",
          "widget line:1 attempt to call a nil value (global 'notDefined')" + traceback
              + "\nhint:  did you misspell a local variable or argument name?" },
        { "broadcastChange", "function w:broadcastChange () error ({}) end",
          "An unknown error has triggered the default error handler" + traceback },
    };

    for (const auto& c : cases)
    {
        // Each case expects exactly one entry, so those of the case before must go.
        log.clear();
        define (c.code);
        const std::string member = c.member;
        bool answered = true;
        if (member == "hitTest")
            answered = callLuaHitTest (widget, 0, 0).has_value();
        else if (member == "snap")
            answered = callLuaSnap (widget, 0.0).has_value();
        else if (member == "dismiss")
            answered = callLuaDismiss (widget, "mouseDownOutside").has_value();
        else if (member == "position")
            answered = callLuaPosition (widget, luaTable ({})).has_value();
        else
            answered = broadcastLuaEvent (widget, "mouseUp", luaTable ({})).has_value();
        EXPECT_FALSE (answered) << member;
        EXPECT_EQ (log.texts(), std::vector<std::string> { c.logged }) << member;
        EXPECT_EQ (levels(), std::vector<int> { logErr }) << member;
    }
}

TEST_F (WidgetLuaCallbacks, OnlyAnOutOfMemoryErrorLeavesTheCallback)
{
    // These are the texts that std::bad_alloc::what() gives in common standard libraries. A Lua
    // error with such a text is raised again in C++ as std::bad_alloc, unlike the errors above,
    // which end in the log.
    for (const auto* text : { "std::bad_alloc", "bad allocation" })
    {
        defineAll (std::string ("error ('") + text + "')");
        EXPECT_THROW (callLuaHitTest (widget, 0, 0), std::bad_alloc) << text;
        EXPECT_THROW (callLuaSnap (widget, 0.0), std::bad_alloc) << text;
        EXPECT_THROW (callLuaDismiss (widget, "mouseDownOutside"), std::bad_alloc) << text;
        EXPECT_THROW (callLuaPosition (widget, luaTable ({})), std::bad_alloc) << text;
        EXPECT_THROW (broadcastLuaEvent (widget, "mouseUp", luaTable ({})), std::bad_alloc) << text;
        // The popup functions let the exception through as well, instead of falling back to
        // closing or to no placement.
        EXPECT_THROW (popupShouldClose (widget, "mouseDownOutside"), std::bad_alloc) << text;
        EXPECT_THROW (findPopupPlacement (widget, luaTable ({})), std::bad_alloc) << text;
    }
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (WidgetLuaCallbacks, APopupClosesWhenDismissGivesNoAnswer)
{
    // The event passed is mouseMoveOutside, so the first function answers false and the popup
    // stays open. With no boolean answer it closes and invalidDismissMessage is logged; after a
    // Lua error that message comes second, behind the error itself.
    const struct
    {
        const char* code;
        bool closes;
        std::vector<std::string> logged;
    } cases[] = {
        { "function w:dismiss (event) return event.action ~= 'mouseMoveOutside' end", false, {} },
        { "function w:dismiss () return true end", true, {} },
        { "function w:dismiss () return 'yes' end", true, { invalidDismissMessage } },
        { "w.dismiss = nil", true, { invalidDismissMessage } },
        { "function w:dismiss () error ('broken', 0) end", true, { "broken" + traceback, invalidDismissMessage } },
    };

    for (const auto& c : cases)
    {
        log.clear();
        define (c.code);
        EXPECT_EQ (popupShouldClose (widget, "mouseMoveOutside"), c.closes) << c.code;
        EXPECT_EQ (log.texts(), c.logged) << c.code;
        // The parentheses build one logErr for each expected text, and an empty list when nothing
        // is to be logged.
        EXPECT_EQ (levels(), std::vector<int> (c.logged.size(), logErr)) << c.code;
    }
}

TEST_F (WidgetLuaCallbacks, APopupDoesNotOpenWhenPositionGivesNoPlacement)
{
    // The rounding of callLuaPosition carries through: 10.5 becomes 11.
    define ("function w:position () return 10.5, 20 end");
    EXPECT_EQ (findPopupPlacement (widget, luaTable ({})), (PopupPlacement { 11, 20, std::nullopt, std::nullopt }));
    EXPECT_TRUE (log.texts().empty());

    // With y missing there is no placement, and here, unlike in callLuaPosition alone, that is
    // logged as an error.
    define ("function w:position () return 10 end");
    EXPECT_EQ (findPopupPlacement (widget, luaTable ({})), std::nullopt);
    EXPECT_EQ (log.texts(), std::vector<std::string> { invalidPositionMessage });
    EXPECT_EQ (levels(), std::vector<int> { logErr });
}

TEST_F (WidgetLuaCallbacks, ALuaErrorEndsTheProgramUnderQuitOnError)
{
    // The statement runs in a child process, so the option it sets and the end of the program do
    // not touch the other tests. The Lua error must make the message loop quit, and the child then
    // exits with code 0.
    EXPECT_EXIT (
        {
            setQuitOnErrorArguments ({ "--quit-on-error" });
            define ("function w:hitTest () error ('x') end");
            callLuaHitTest (widget, 0, 0);
            test::exitWhenTheLoopQuits();
        },
        ::testing::ExitedWithCode (0), "");
}
} // namespace
