/*
 * Sends hand-made mouse events and timer ticks to a PopupMouseManager that has two pop-ups
 * registered, and compares what they are told with expected text. The pop-ups and the receiver of
 * synthetic events append to one log, so the order between them is checked as well. Time and
 * foreground state are read from fixture members when the manager asks, which lets a test step
 * through seconds without waiting. The manager remembers what it last reported, so the steps of a
 * test build on each other.
 */
#include "gui/popup_mouse_manager.h"
#include "gui/popup_towards_region.h"
#include "tests/support/gui/mouse_event.h"
#include "tests/support/headless_window.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace tolvin;
using Strings = std::vector<std::string>;
using Point = juce::Point<int>;
using Bounds = juce::Rectangle<int>;

/** A pop-up that logs what the manager tells it and may react through onState. */
struct RecordingPopup : PopupMouseManager::Listener
{
    RecordingPopup (std::string nameToUse, Strings& logToUse) : name (std::move (nameToUse)), log (logToUse) {}

    void applicationLostFocus() override { log.push_back (name + " lostFocus"); }
    void mouseStateChanged (PopupMouseState state) override
    {
        log.push_back (name + " " + actionName (state));
        if (onState)
            onState (state);
    }
    void becameTopmost() override { log.push_back (name + " topmost"); }

    std::string name;
    Strings& log;
    std::function<void (PopupMouseState)> onState;
};

/** Logs the synthetic events with the target's id and the screen position. */
struct RecordingReceiver : SyntheticMouseReceiver
{
    explicit RecordingReceiver (Strings& logToUse) : log (logToUse) {}

    void mouseUp (const juce::MouseEvent&, Point p, juce::Component& c) override { add ("up", p, c); }
    void mouseEnter (const juce::MouseEvent&, Point p, juce::Component& c) override { add ("enter", p, c); }
    void mouseExit (const juce::MouseEvent&, Point p, juce::Component& c) override { add ("exit", p, c); }

    void add (const char* what, Point p, const juce::Component& c)
    {
        log.push_back (std::string (what) + " " + c.getComponentID().toStdString() + " " + p.toString().toStdString());
    }

    Strings& log;
};

// A parent pop-up opened from far away, and a child opened from a button at
// (280, 140) on the parent's content, with the mouse at (290, 150).
const Bounds parentContent { 100, 100, 200, 200 };
// Lies inside the parent's content (x 280 to 300 of 100 to 300), so a press at (290, 150) is not
// outside. A gap of 100 pixels separates it from the child's content.
const Bounds childAnchor { 280, 140, 20, 20 };
const Bounds childContent { 400, 100, 100, 100 };
const Point childOpenedAt { 290, 150 };

class PopupMouseManagerTest : public ::testing::Test
{
protected:
    // The child is added last and is therefore the topmost; the expected logs name it before the
    // parent wherever both are told.
    PopupMouseManagerTest()
    {
        screen.setComponentID ("screen");
        screen.setBounds (0, 0, 2000, 2000);
        manager.setSystemQueries ({ [this] { return now; }, [this] { return inForeground; } });
        manager.addPopup (parent, parentContent, makeTowardsRegion ({ 10, 10 }, { 0, 0, 20, 20 }, parentContent));
        manager.addPopup (child, childContent, makeTowardsRegion (childOpenedAt, childAnchor, childContent));
    }

    // An event at a screen position on a component that covers the screen, from
    // the main mouse source, whose button is up.
    juce::MouseEvent at (Point position, bool dragged = false, juce::Component* component = nullptr)
    {
        auto& target = component != nullptr ? *component : screen;
        const auto local = target.getLocalPoint (nullptr, position).toFloat();
        return test::mouseEvent (target, local, 0, local, dragged);
    }

    // Declared first and so destroyed last, because the pop-ups and the receiver inside the
    // manager refer to it.
    Strings log;
    juce::Component screen;
    RecordingPopup parent { "parent", log };
    RecordingPopup child { "child", log };
    PopupMouseManager manager { std::make_unique<RecordingReceiver> (log) };
    double now = 0.0;
    bool inForeground = true;
};

// A press outside is told to both pop-ups, but a release is told only when it is outside too, and
// the drag flag selects between the two release states. In the last case the press on the parent
// goes unreported while its release outside still reaches both.
TEST_F (PopupMouseManagerTest, PressAndReleaseOutsideEveryPopup)
{
    const auto outside = Point { 10, 500 };
    const struct
    {
        const char* name;
        Point down, up;
        bool dragged;
        Strings reported;
    } cases[] = {
        { "a click outside",
          outside,
          outside,
          false,
          { "child mouseDownOutside", "parent mouseDownOutside", "child mouseUpOutside", "parent mouseUpOutside" } },
        { "a drag outside",
          outside,
          { 20, 600 },
          true,
          { "child mouseDownOutside", "parent mouseDownOutside", "child mouseUpOutsideAfterDrag",
            "parent mouseUpOutsideAfterDrag" } },
        { "a press outside, released on the child",
          outside,
          { 450, 150 },
          true,
          { "child mouseDownOutside", "parent mouseDownOutside" } },
        { "a click on the child", { 450, 150 }, { 450, 150 }, false, {} },
        { "a click on the parent", { 150, 150 }, { 150, 150 }, false, {} },
        { "a press on the parent, released outside",
          { 150, 150 },
          outside,
          true,
          { "child mouseUpOutsideAfterDrag", "parent mouseUpOutsideAfterDrag" } },
    };

    for (const auto& c : cases)
    {
        log.clear();
        manager.mouseDown (at (c.down));
        manager.mouseUp (at (c.up, c.dragged));
        // The release was seen, so a tick adds nothing.
        manager.timerCallback();
        EXPECT_EQ (log, c.reported) << c.name;

        // The next case starts from states the popups have not had.
        manager.mouseMove (at ({ 1500, 1500 }));
    }
}

// Each pop-up has its own last state. The parent hears mouseMoveOutside in the first step and
// nothing later changes that, so the return to (1000, 1000) is news for the child alone. While the
// mouse is on its way to the child, or on a content, the parent hears nothing.
TEST_F (PopupMouseManagerTest, MovesReportWhereTheMouseIsOncePerChange)
{
    // The triangle from (290, 150) has its base on the child's left edge: 50 high around y 150,
    // plus 6 at each end, so 119 to 181. At x 398 the point at y 110 misses it and y 125 hits.
    const struct
    {
        Point position;
        Strings reported;
    } steps[] = {
        { { 1000, 1000 }, { "child mouseMoveOutside", "parent mouseMoveOutside" } },
        { { 1010, 1000 }, {} },
        // Between the child's anchor and its content.
        { { 350, 150 }, { "child mouseMoveTowards" } },
        { { 290, 150 }, {} },
        // On the child's content.
        { { 450, 150 }, {} },
        // On the parent's content, away from the child's way.
        { { 150, 250 }, { "child mouseMoveParentPopup" } },
        { { 1000, 1000 }, { "child mouseMoveOutside" } },
        // Just above the triangle's base (which ends at 119 on the content's edge).
        { { 398, 110 }, {} },
        { { 398, 125 }, { "child mouseMoveTowards" } },
    };

    for (const auto& step : steps)
    {
        log.clear();
        manager.mouseMove (at (step.position));
        EXPECT_EQ (log, step.reported) << step.position.toString();
    }
}

TEST_F (PopupMouseManagerTest, ADragWithNothingUnderItReportsAsAMove)
{
    manager.mouseDrag (at ({ 350, 150 }, true));
    manager.mouseDrag (at ({ 150, 250 }, true));
    EXPECT_EQ (log, (Strings { "child mouseMoveTowards", "child mouseMoveParentPopup" }));
}

TEST_F (PopupMouseManagerTest, APopupClosedWhileOthersAreToldIsSkipped)
{
    // The child is told first and removes the parent from inside that call, so the manager has to
    // check that a pop-up is still registered before it goes on to it.
    child.onState = [this] (PopupMouseState) { manager.removeListener (parent); };
    manager.mouseDown (at ({ 10, 500 }));
    EXPECT_EQ (log, (Strings { "child mouseDownOutside" }));
}

TEST_F (PopupMouseManagerTest, WhenAMoveClosesAPopupTheWindowUnderTheMouseHearsItComeIn)
{
    // The child goes while it is being told. The parent then learns that it is topmost before it
    // hears the state, and the enter event follows once the pop-ups have been told.
    child.onState = [this] (PopupMouseState) { manager.removeListener (child); };
    manager.mouseMove (at ({ 1000, 1000 }));
    EXPECT_EQ (log, (Strings { "child mouseMoveOutside", "parent topmost", "parent mouseMoveOutside",
                               "enter screen 1000, 1000" }));
}

TEST_F (PopupMouseManagerTest, TheTopmostsRemovalMakesTheOneBelowTopmostAndForgetsItsState)
{
    manager.mouseMove (at ({ 350, 150 }));
    // Removing a pop-up below the topmost brings no becameTopmost call.
    manager.removeListener (parent);
    EXPECT_EQ (log, (Strings { "child mouseMoveTowards" })) << "the child stays topmost";

    log.clear();
    manager.removeListener (child);
    manager.addPopup (child, childContent, makeTowardsRegion (childOpenedAt, childAnchor, childContent));
    manager.mouseMove (at ({ 350, 150 }));
    EXPECT_EQ (log, (Strings { "child mouseMoveTowards" })) << "registered again, it hears the same state again";
    EXPECT_EQ (manager.getNumPopups(), 1u);
}

TEST_F (PopupMouseManagerTest, BeingAwayForMoreThanAQuarterSecondClosesEveryPopupOnce)
{
    // The limit is measured from the last tick in the foreground and must be exceeded: after 260,
    // the tick at 510 is exactly 250 away and silent, and 511 closes. The tick at 2000 is silent
    // because the pop-ups have been told already; 3000 starts a new count and 3251 is 251 after
    // it.
    const struct
    {
        double time;
        bool foreground;
        Strings reported;
    } ticks[] = {
        { 0, true, {} },
        // A short switch to another application.
        { 100, false, {} },
        { 250, false, {} },
        { 260, true, {} },
        { 400, false, {} },
        { 510, false, {} },
        { 511, false, { "child lostFocus", "parent lostFocus" } },
        { 2000, false, {} },
        // Only a new stay in the foreground arms it again.
        { 3000, true, {} },
        { 3251, false, { "child lostFocus", "parent lostFocus" } },
    };

    for (const auto& tick : ticks)
    {
        log.clear();
        now = tick.time;
        inForeground = tick.foreground;
        manager.timerCallback();
        EXPECT_EQ (log, tick.reported) << tick.time;
    }
}

TEST_F (PopupMouseManagerTest, AReleaseTheListenerMissedIsDeliveredByTheNextTick)
{
    // No mouseUp follows. The main mouse source has its button up, so the tick finds the press
    // still open and delivers the release itself.
    manager.mouseDown (at ({ 10, 500 }));
    log.clear();
    manager.timerCallback();
    EXPECT_EQ (log, (Strings { "child mouseUpOutside", "parent mouseUpOutside" }));

    log.clear();
    manager.timerCallback();
    EXPECT_TRUE (log.empty()) << "delivered once";

    // Not when the pressed component has gone meanwhile.
    manager.mouseMove (at ({ 1000, 1000 }));
    auto pressed = std::make_unique<juce::Component>();
    manager.mouseDown (at ({ 10, 500 }, false, pressed.get()));
    // The manager has to notice the deletion and drop the pending release.
    pressed.reset();
    log.clear();
    manager.timerCallback();
    EXPECT_TRUE (log.empty());
}

TEST_F (PopupMouseManagerTest, ADragIntoAPopupEntersTheWidgetUnderTheMouseAndReleasesOnIt)
{
    // The child's window on the desktop, with a widget on its right half.
    test::HeadlessWindow window (childContent);
    window.setComponentID ("window");
    juce::Component widget;
    widget.setComponentID ("widget");
    window.addAndMakeVisible (widget);
    widget.setBounds (50, 0, 50, 100);

    // From the anchor towards the content: no widget is entered while the mouse is on its way.
    manager.mouseDown (at ({ 290, 150 }));
    manager.mouseDrag (at ({ 350, 150 }, true));
    manager.mouseDrag (at ({ 401, 150 }, true));
    manager.mouseDrag (at ({ 460, 150 }, true));
    manager.mouseDrag (at ({ 470, 150 }, true));
    manager.mouseDrag (at ({ 420, 150 }, true));
    manager.mouseUp (at ({ 420, 150 }, true));

    // The widget begins at x 450, so 401 and 420 lie on the window and 460 and 470 on the widget.
    // Moving within one target adds nothing, leaving one logs its exit before the next enter, and
    // the release goes to the target entered last.
    EXPECT_EQ (log, (Strings { "child mouseMoveTowards", "enter window 401, 150", "exit window 460, 150",
                               "enter widget 460, 150", "exit widget 420, 150", "enter window 420, 150",
                               "up window 420, 150" }));
}
} // namespace
