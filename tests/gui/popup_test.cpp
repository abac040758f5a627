/*
 * Builds a view with a pop-up from a Lua script and opens and closes it by setting open in Lua.
 * The tests then look at the resulting window, at what the script's position and dismiss functions
 * recorded, at the messages logged and at the number of pop-ups in the shared mouse manager.
 * Setting open on an existing pop-up shows its window at once and closing unregisters it at once.
 * Registration and the deletion of closed windows take a turn of the message loop, so tests that
 * depend on them pump messages.
 */
#include "foundation/identifiers.h"
#include "gui/create_gui_component.h"
#include "gui/popup.h"
#include "gui/widget_lua_callbacks.h"
#include "scripting/lua_callback_connector.h"
#include "tests/support/gui/mouse_event.h"
#include "tests/support/headless_window.h"
#include "tests/support/message_thread.h"
#include "tests/support/project_resources_fixture.h"
#include "tests/support/scripting/lua_runtime_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace
{
using namespace tolvin;
using Bounds = juce::Rectangle<int>;

// A view of 400 by 300 with the pop-up "p" at (20, 30), 40 by 20, whose content
// "content" is a Frame of 100 by 80 holding the pop-up "sub" (content "subContent").
// Its position puts the window below the anchor unless placement says otherwise;
// its dismiss logs the actions and answers dismissAnswer.
constexpr const char* viewScript = R"lua(
local ui = require ('tolvin.ui')
app.view = ui.Frame { width = 400, height = 300,
    p = ui.Popup { x = 20, y = 30, width = 40, height = 20,
        content = ui.Frame { width = 100, height = 80,
            sub = ui.Popup { x = 5, y = 5, width = 10, height = 10,
                subContent = ui.Frame { width = 30, height = 30 } } } } }
p = app.view.p
sub = p.content.sub
actions = {}
exits = {}
dismissAnswer = false
function p:position (info)
    lastInfo = info
    if placement then return placement (info) end
    return info.anchorX, info.anchorY + info.anchorHeight
end
function p:dismiss (event) actions[#actions + 1] = event.action; return dismissAnswer end
function sub:position (info) return info.anchorX + 200, info.anchorY end
function sub:dismiss () return false end
p.content:on ('mouseExit', function () exits[#exits + 1] = 'content' end)
)lua";

// Where the headless window that holds the view lies on the screen.
const juce::Point<int> windowOrigin { 50, 60 };

class PopupTest : public test::LuaRuntimeFixture
{
protected:
    void SetUp() override
    {
        const auto tree = load (viewScript);
        ASSERT_TRUE (tree.isValid());
        connector = std::make_unique<LuaCallbackConnectorImpl> (*runtime);
        view = createGUIComponent (childNamed (tree, "view"), resources.resources, *connector, deleter);
        ASSERT_NE (view, nullptr);
        window.addAndMakeVisible (*view);
        popup = dynamic_cast<Popup*> (find (*view, "p"));
        ASSERT_NE (popup, nullptr);
        // Drops what loading and building logged, so that tests can require an empty log.
        log.clear();
    }

    void TearDown() override
    {
        // Comes before the pump, so that a window still open at the end of a test is closed and
        // goes with it. popup dangles from here on.
        view.reset();
        // The closed windows go now, while the runtime their widgets call still exists.
        test::pumpMessagesFor (std::chrono::milliseconds (1));
    }

    // Searches depth first, root included, and returns the first match or null. A content lives in
    // a desktop window of its own, so "sub" is looked up from p's content window and not from the
    // view.
    static juce::Component* find (juce::Component& root, const juce::String& id)
    {
        if (root.getComponentID() == id)
            return &root;
        for (auto* child : root.getChildren())
            if (auto* found = find (*child, id))
                return found;
        return nullptr;
    }

    void run (const std::string& code)
    {
        // A failure returns from run alone; the calling test goes on.
        ASSERT_TRUE (LuaRuntime::runLuaSnippet (runtime->getState(), "test", code.c_str())) << code;
    }

    /** Opens "p" and waits until the manager has registered it. */
    void openAndRegister()
    {
        run ("p.open = true");
        ASSERT_NE (popup->getContentWindow(), nullptr);
        // Registration comes later than the window. The wait is for exactly one pop-up, so no
        // other may be registered when this is called.
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return manager->getNumPopups() == 1; }));
    }

    test::ProjectResourcesFixture resources;
    AsyncDeleter<juce::Component> deleter;
    std::unique_ptr<LuaCallbackConnectorImpl> connector;
    test::HeadlessWindow window { { windowOrigin.x, windowOrigin.y, 400, 300 } };
    std::unique_ptr<juce::Component> view;
    Popup* popup = nullptr;
    PopupMouseManager::Share manager;
};

TEST_F (PopupTest, TheAnchorLetsClicksThroughAndShowsNoWindowUntilOpened)
{
    EXPECT_FALSE (popup->hitTest (5, 5));
    // The point is (5, 5) inside the anchor, which starts at (20, 30); the view is found because
    // the anchor refuses the hit.
    EXPECT_EQ (view->getComponentAt (25, 35), view.get());
    EXPECT_EQ (popup->getContentWindow(), nullptr);
    EXPECT_EQ (manager->getNumPopups(), 0u);
}

TEST_F (PopupTest, OpensAWindowWherePositionSaysGivenTheAnchorAndTheContent)
{
    openAndRegister();
    auto& contentWindow = *popup->getContentWindow();
    EXPECT_TRUE (contentWindow.isOnDesktop());
    EXPECT_TRUE (contentWindow.isVisible());
    EXPECT_TRUE (contentWindow.isAlwaysOnTop());
    EXPECT_TRUE (contentWindow.isCurrentlyModal());
    // The anchor is at 50 + 20 = 70 and 60 + 30 = 90 on the screen; position adds its height of 20
    // to y, and the size is the content's own.
    EXPECT_EQ (contentWindow.getBounds(), Bounds (70, 110, 100, 80));
    ASSERT_NE (contentWindow.getContent(), nullptr);
    EXPECT_EQ (contentWindow.getContent()->getComponentID(), "content");
    EXPECT_EQ (contentWindow.getContent()->getBounds(), Bounds (0, 0, 100, 80));

    EXPECT_EQ (value<lua_Integer> ("lastInfo.anchorX"), 70);
    EXPECT_EQ (value<lua_Integer> ("lastInfo.anchorY"), 90);
    EXPECT_EQ (value<lua_Integer> ("lastInfo.anchorWidth"), 40);
    EXPECT_EQ (value<lua_Integer> ("lastInfo.anchorHeight"), 20);
    EXPECT_EQ (value<lua_Integer> ("lastInfo.contentWidth"), 100);
    EXPECT_EQ (value<lua_Integer> ("lastInfo.contentHeight"), 80);
    EXPECT_EQ (value<double> ("lastInfo.scaleFactor"), 1.0);
    EXPECT_GT (value<lua_Integer> ("lastInfo.monitorWidth"), 0);
    EXPECT_GT (value<lua_Integer> ("lastInfo.monitorHeight"), 0);
    // The mouse may be anywhere, so just the type is checked; math.type tells an integer from a
    // float of the same value.
    EXPECT_TRUE (value<bool> ("math.type (lastInfo.mouseX) == 'integer' and math.type (lastInfo.mouseY) == 'integer'"));
    EXPECT_TRUE (log.texts().empty());

    run ("p.open = false");
    EXPECT_EQ (popup->getContentWindow(), nullptr);
    EXPECT_EQ (manager->getNumPopups(), 0u);
}

TEST_F (PopupTest, PositionResultsPlaceTheWindowOrOpenNothingAndPutOpenBack)
{
    // Coordinates may be fractions and are rounded (10.5 becomes 11), and a missing or nil size
    // falls back to the content's 100 by 80. Too few results, NaN (0/0), text, an error and a
    // missing function all mean that no window opens.
    const struct
    {
        const char* placement; // the body of placement (info), or null for no position member
        std::optional<Bounds> bounds;
    } cases[] = {
        { "return 10.5, 20", Bounds (11, 20, 100, 80) },
        { "return 10.0, 20.0", Bounds (10, 20, 100, 80) },
        { "return 10, 20, 150, 60", Bounds (10, 20, 150, 60) },
        { "return 10, 20, nil, 60", Bounds (10, 20, 100, 60) },
        { "return 10", std::nullopt },
        { "return 0/0, 20", std::nullopt },
        { "return 'left', 20", std::nullopt },
        { "error ('no room')", std::nullopt },
        { nullptr, std::nullopt },
    };

    for (const auto& c : cases)
    {
        const std::string name = c.placement != nullptr ? c.placement : "no position";
        log.clear();
        if (c.placement == nullptr)
            run ("p.position = nil");
        else
            run ("placement = function (info) " + std::string (c.placement) + " end");

        run ("p.open = true");
        if (c.bounds)
        {
            ASSERT_NE (popup->getContentWindow(), nullptr) << name;
            EXPECT_EQ (popup->getContentWindow()->getBounds(), *c.bounds) << name;
            EXPECT_TRUE (log.texts().empty()) << name;
            run ("p.open = false");
            continue;
        }

        EXPECT_EQ (popup->getContentWindow(), nullptr) << name;
        EXPECT_TRUE (log.contains (invalidPositionMessage)) << name;
        // open may still read true right after the failure, so messages run until Lua sees false.
        // The node is then checked as well, since both have to agree.
        EXPECT_TRUE (test::pumpMessagesUntil ([this] { return ! value<bool> ("p.open"); }))
            << name << ": open is put back";
        EXPECT_FALSE (static_cast<bool> (popup->getNode().getProperty (ids::open))) << name;

        // So a working position opens it at the next try.
        run ("function p:position (info) return 1, 2 end; placement = nil; p.open = true");
        ASSERT_NE (popup->getContentWindow(), nullptr) << name;
        EXPECT_EQ (popup->getContentWindow()->getBounds(), Bounds (1, 2, 100, 80)) << name;
        // Puts back a position function that asks placement, because the step above replaced it.
        run ("p.open = false\n"
             "function p:position (info) if placement then return placement (info) end end");
    }
}

TEST_F (PopupTest, DismissDecidesWhetherTheMouseClosesThePopup)
{
    // true closes the pop-up and false or nil keeps it open, both without complaint. For other
    // values, an error or a missing function it closes and a message is logged, so a faulty script
    // does not leave it stuck open.
    const struct
    {
        const char* answer; // dismissAnswer, or null for no dismiss member
        bool closes;
        bool complains;
    } cases[] = {
        { "true", true, false }, { "false", false, false }, { "nil", false, false },
        { "'yes'", true, true }, { "1", true, true },       { "(function () error ('confused') end) ()", true, true },
        { nullptr, true, true },
    };

    for (const auto& c : cases)
    {
        const std::string name = c.answer != nullptr ? c.answer : "no dismiss";
        openAndRegister();
        log.clear();
        run ("actions = {}");
        if (c.answer == nullptr)
            run ("p.dismiss = nil");
        else
            run (std::string ("function p:dismiss (event) actions[#actions + 1] = event.action; return ") + c.answer
                 + " end");

        // A press far from the pop-up.
        auto& screen = *view;
        // On the screen this is (440, 350), outside both the anchor (70 to 110, 90 to 110) and the
        // window (70 to 170, 110 to 190). The answer takes effect within this call, so nothing is
        // pumped.
        manager->mouseDown (test::mouseEvent (screen, { 390, 290 }));
        EXPECT_EQ (popup->getContentWindow() == nullptr, c.closes) << name;
        EXPECT_EQ (value<bool> ("p.open"), ! c.closes) << name;
        EXPECT_EQ (log.contains (invalidDismissMessage), c.complains) << name;
        if (c.answer != nullptr)
        {
            // The action is stored before the answer is evaluated, so the case that raises an
            // error has it too.
            EXPECT_EQ (strings ("actions"), std::vector<std::string> { "mouseDownOutside" }) << name;
        }

        run ("p.open = false");
        EXPECT_EQ (manager->getNumPopups(), 0u) << name;
    }
}

TEST_F (PopupTest, ClosingClosesThePopupsInsideAndTellsTheContentTheMouseLeft)
{
    openAndRegister();
    auto* inner = dynamic_cast<Popup*> (find (*popup->getContentWindow(), "sub"));
    ASSERT_NE (inner, nullptr);

    run ("sub.open = true");
    ASSERT_NE (inner->getContentWindow(), nullptr);
    // sub's anchor is at (5, 5) in a content whose window is at (70, 110), and its position
    // function adds 200 to x.
    EXPECT_EQ (inner->getContentWindow()->getBounds().getPosition(), juce::Point<int> (70 + 5 + 200, 110 + 5));
    ASSERT_TRUE (test::pumpMessagesUntil ([this] { return manager->getNumPopups() == 2; }));
    // Turns null when the window is deleted, which happens later than its closing.
    const juce::Component::SafePointer<juce::Component> innerWindow (inner->getContentWindow());

    run ("p.open = false");
    EXPECT_EQ (manager->getNumPopups(), 0u);
    EXPECT_FALSE (value<bool> ("sub.open"));
    // No mouse event was sent in this test; closing itself reports the exit, once.
    EXPECT_EQ (strings ("exits"), std::vector<std::string> { "content" });
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return innerWindow == nullptr; }));
}

TEST_F (PopupTest, BeingOutOfTheForegroundForAQuarterSecondClosesIt)
{
    openAndRegister();
    double now = 0;
    bool foreground = true;
    manager->setSystemQueries ({ [&] { return now; }, [&] { return foreground; } });

    // Records the foreground at time 0. From there 200 is within the 250 ms and 251 is beyond it.
    manager->timerCallback();
    foreground = false;
    now = 200;
    manager->timerCallback();
    EXPECT_TRUE (value<bool> ("p.open"));

    now = 251;
    manager->timerCallback();
    EXPECT_FALSE (value<bool> ("p.open"));
    EXPECT_EQ (popup->getContentWindow(), nullptr);
    EXPECT_TRUE (value<bool> ("#actions == 0")) << "dismiss is not asked";
}

TEST_F (PopupTest, MovingTheWindowItHangsFromAsksDismiss)
{
    openAndRegister();
    // The move reaches the pop-up as a press outside, so dismiss is asked just as for a real
    // click.
    window.setTopLeftPosition (windowOrigin.x + 10, windowOrigin.y);
    EXPECT_EQ (strings ("actions"), std::vector<std::string> { "mouseDownOutside" });
}

TEST_F (PopupTest, AContentThatCannotBeBuiltIsReported)
{
    // Without a content object nothing opens; with an object of an unknown type the window opens
    // empty. Both are reported.
    const struct
    {
        const char* content;
        const char* error;
        bool window;
    } cases[] = {
        { "nil", "'Popup' has no child object describing its contents.", false },
        { "require ('tolvin.object').new ('Bogus', {})", "'Popup' could not create child object of type: 'Bogus'",
          true },
    };

    for (const auto& c : cases)
    {
        run (std::string ("p.content = ") + c.content);
        log.clear();
        run ("p.open = true");
        EXPECT_TRUE (log.contains (c.error)) << c.content;
        EXPECT_EQ (popup->getContentWindow() != nullptr, c.window) << c.content;
        if (c.window)
        {
            EXPECT_EQ (popup->getContentWindow()->getContent(), nullptr) << c.content;
        }
        run ("p.open = false");
    }
}

TEST_F (PopupTest, APopupMadeOpenOpensOnceTheMessageLoopTurns)
{
    run ("local ui = require ('tolvin.ui')\n"
         "app.view.q = ui.Popup { open = true, width = 5, height = 5,\n"
         "    position = function () return 3, 4 end,\n"
         "    content = ui.Frame { width = 10, height = 10 } }");
    auto* made = dynamic_cast<Popup*> (find (*view, "q"));
    ASSERT_NE (made, nullptr);
    // Setting open at creation does not open the window during the build, unlike setting it later,
    // where the window is there when the assignment returns.
    EXPECT_EQ (made->getContentWindow(), nullptr);
    ASSERT_TRUE (test::pumpMessagesUntil ([made] { return made->getContentWindow() != nullptr; }));
    EXPECT_EQ (made->getContentWindow()->getBounds(), Bounds (3, 4, 10, 10));
}
} // namespace
