/*
 * Checks two ways in which a widget calls its Lua object: hit tests ask the object's hitTest, and
 * mouse events go to its broadcastChange with a table of arguments. The fixture creates the object
 * from a script, puts a widget on its node and connects the two. The tests then call the widget's
 * handlers directly, without a window, and read back what Lua counted or collected in its globals.
 */
#include "foundation/identifiers.h"
#include "gui/gui_component.h"
#include "scripting/lua_callback_connector.h"
#include "tests/gui/test_widget.h"
#include "tests/support/gui/mouse_event.h"
#include "tests/support/scripting/lua_runtime_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
using namespace tolvin;
using test::TestWidget;
using MK = juce::ModifierKeys;

// Lists a Lua value with the keys of tables sorted, so that events compare as text.
constexpr const char* describeFunction = R"lua(
function describe (value)
    if type (value) ~= 'table' then return tostring (value) end
    local keys = {}
    for key in pairs (value) do keys[#keys + 1] = key end
    table.sort (keys)
    local parts = {}
    for _, key in ipairs (keys) do parts[#parts + 1] = key .. '=' .. describe (value[key]) end
    return '{' .. table.concat (parts, ',') .. '}'
end
)lua";

/** A widget on the node of the Lua object "w", connected to it, in a 100 by 100 area. */
class GUIComponentLua : public test::LuaRuntimeFixture
{
protected:
    void SetUp() override
    {
        // The script has to run first, as the widget is built on the node it creates, and
        // connecting comes next, as it needs both. The log is emptied last so that set-up leaves
        // nothing for a test to count.
        const auto tree = load ("app.view = require ('tolvin.ui').Frame { widget = require ('tolvin.ui').Frame {\n"
                                "    width = 100, height = 100 } }\n"
                                "w = app.view.widget\n"
                                "calls = 0");
        ASSERT_TRUE (tree.isValid());
        widget = std::make_unique<TestWidget> (childNamed (childNamed (tree, "view"), "widget"));
        LuaCallbackConnectorImpl (*runtime).connect (*widget, widget->getNode());
        ASSERT_NE (widget->getRuntime(), nullptr);
        run (describeFunction);
        log.clear();
    }

    void run (const std::string& code)
    {
        // A failed ASSERT leaves just this function; the calling test goes on.
        ASSERT_TRUE (LuaRuntime::runLuaSnippet (runtime->getState(), "test", code.c_str())) << code;
    }

    std::unique_ptr<TestWidget> widget;
};

TEST_F (GUIComponentLua, HitTestsByModeAndByWhatLuaAnswers)
{
    // Custom mode takes the answer by Lua's own truth rules: 1 and 'no' hit, while nil or no
    // answer miss. Without a member, or when the member fails, the widget counts as hit. A failing
    // call still adds to calls, as the body counts before it raises the error.
    const struct
    {
        const char* mode;
        const char* hitTest; // the body of w:hitTest, or null for no member
        bool hits;
        int luaCalls;
    } cases[] = {
        // Custom, the default: Lua decides when it answers a boolean.
        { "nil", nullptr, true, 0 },
        { "nil", "return true", true, 1 },
        { "nil", "return false", false, 1 },
        { "nil", "", false, 1 },
        { "nil", "return nil", false, 1 },
        { "nil", "return 1", true, 1 },
        { "nil", "return 'no'", true, 1 },
        { "nil", "error ('broken')", true, 1 },
        { "'custom'", "return false", false, 1 },
        // The other modes answer without Lua.
        { "'all'", "return false", true, 0 },
        { "'none'", "return true", false, 0 },
        { "'natural'", "return true", false, 0 },
        { "{ 'natural', 50, 0 }", "return false", false, 0 },
    };

    for (const auto& c : cases)
    {
        // The Lua state lives on from case to case, so the counter, the mode and the member are
        // all set anew.
        run ("calls = 0\nw.hitTestMode = " + std::string (c.mode));
        // A wrong self or point would raise an error in the assert, which counts as a hit, so the
        // cases that expect a miss from Lua would notice.
        if (c.hitTest == nullptr)
            run ("w.hitTest = nil");
        else
            run ("function w:hitTest (x, y) calls = calls + 1; assert (self == w and x == 60 and y == 7) "
                 + std::string (c.hitTest) + " end");

        EXPECT_EQ (widget->hitTest (60, 7), c.hits) << c.mode << " " << (c.hitTest ? c.hitTest : "no member");
        EXPECT_EQ (value<lua_Integer> ("calls"), c.luaCalls) << c.mode << " " << (c.hitTest ? c.hitTest : "");
    }
    // Only the failing member was reported.
    EXPECT_EQ (log.count ("broken"), 1);
}

TEST_F (GUIComponentLua, NaturalModePassesTheMarginsOnToTheWidgetsOwnTest)
{
    run ("w.hitTestMode = { 'natural', 3, 250 }");
    EXPECT_TRUE (widget->hitTest (5, 6));
    EXPECT_EQ (widget->ownLog, (std::vector<std::string> { "widget natural 5 6 3 250" }));
}

TEST_F (GUIComponentLua, MouseEventsReachBroadcastChangeWithTheirTables)
{
    run ("events = {}\n"
         "function w:broadcastChange (name, args)\n"
         "    assert (self == w)\n"
         "    events[#events + 1] = name .. ' ' .. describe (args)\n"
         "end");

    auto& target = *widget;
    // Both buttons are down here, and the event names the right one.
    const auto ctrlRight = MK::ctrlModifier | MK::rightButtonModifier | MK::leftButtonModifier;
    // Of the seven calls from here on, mouseMove and mouseDoubleClick send nothing.
    target.mouseEnter (test::mouseEvent (target, { 3, 4 }));
    target.mouseMove (test::mouseEvent (target, { 5, 4 }));
    target.mouseDown (test::mouseEvent (target, { 5, 6 }, ctrlRight, { 5, 6 }));
    // Positions are rounded to whole numbers, with halves going to the even one: 8.4 gives 8 and
    // 9.6 gives 10, while the start at 10.5 and 3.5 gives 10 and 4.
    target.mouseDrag (
        test::mouseEvent (target, { 8.4f, 9.6f }, MK::middleButtonModifier | MK::shiftModifier, { 10.5f, 3.5f }));
    target.mouseDoubleClick (test::mouseEvent (target, { 8, 9 }));
    // Without a button flag the release is reported as left.
    target.mouseUp (test::mouseEvent (target, { 8, 9 }, MK::altModifier));
    target.mouseExit (test::mouseEvent (target, { -1, 200 }));

    // These modifier tables hold where ctrl is also the command key, so the press with ctrl lists
    // both under any and the mac table stays empty.
    EXPECT_EQ (
        value<std::string> ("table.concat (events, '\\n')"),
        std::string ("mouseEnter {x=3,y=4}\n")
            + "mouseDown {button=right,modifiers={any={command=true,ctrl=true},mac={},win={ctrl=true}},x=5,y=6}\n"
            + "mouseDrag {button=middle,downX=10,downY=4,modifiers={any={shift=true},mac={},win={shift=true}},"
              "x=8,y=10}\n"
            + "mouseUp {button=left,modifiers={any={alt=true},mac={},win={alt=true}},x=8,y=9}\n"
            + "mouseExit {x=-1,y=200}");
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (GUIComponentLua, AFailingHandlerIsReportedAndTheNextEventStillArrives)
{
    run ("count = 0\n"
         "function w:broadcastChange (name, args)\n"
         "    count = count + 1\n"
         "    if name == 'mouseDown' then error ('handler broke') end\n"
         "end");

    // The handler counts before it fails, so a count of 2 means that both events arrived.
    widget->mouseDown (test::mouseEvent (*widget, { 1, 1 }));
    widget->mouseUp (test::mouseEvent (*widget, { 1, 1 }));
    EXPECT_EQ (value<lua_Integer> ("count"), 2);
    EXPECT_EQ (log.count ("handler broke"), 1);
}

TEST_F (GUIComponentLua, AnUnconnectedWidgetCallsNoLua)
{
    run ("count = 0\n"
         "function w:broadcastChange () count = count + 1 end\n"
         "function w:hitTest () count = count + 1; return false end");

    // This widget shares the node but was never connected, so its mouse events reach no handler
    // and the custom hit test answers true.
    TestWidget unconnected (widget->getNode());
    unconnected.mouseDown (test::mouseEvent (unconnected, { 1, 1 }));
    EXPECT_TRUE (unconnected.hitTest (1, 1));
    EXPECT_EQ (value<lua_Integer> ("count"), 0);

    // The same two calls on the connected widget do count, which shows that the members were in
    // place all along.
    widget->mouseDown (test::mouseEvent (*widget, { 1, 1 }));
    EXPECT_FALSE (widget->hitTest (1, 1));
    EXPECT_EQ (value<lua_Integer> ("count"), 2);
}
} // namespace
