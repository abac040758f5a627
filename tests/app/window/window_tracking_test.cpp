/*
 * Checks that a component's tracking reports two things: a change of the window the component is
 * in, noted as "peer", and a move of that window, noted as "moved". Each test acts on headless
 * windows or on the component itself and then takes the noted calls, so every comparison covers
 * just the steps since the last take.
 */
#include "app/window_tracking.h"

#include "tests/support/headless_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvin
{
namespace
{
    /** A component with its tracking, noting every callback. */
    struct TrackedComponent
    {
        // The order of the members matters: the tracking is destroyed first, then the component it
        // refers to, and last the list its callbacks write to.
        std::vector<std::string> calls;
        juce::Component component;
        WindowTracking tracking { component, [this] { calls.push_back ("peer"); },
                                  [this] { calls.push_back ("moved"); } };

        // Empties the list as it hands it over. Tests also call it without using the result, to
        // drop the calls of their preparation.
        std::vector<std::string> takeCalls() { return std::exchange (calls, {}); }
    };

    TEST (WindowTracking, TellsWhenTheComponentComesToAWindowLeavesItOrGoesToAnother)
    {
        test::HeadlessWindow first, second;
        TrackedComponent tracked;
        // Tracking a component that is in no window yet reports nothing.
        EXPECT_TRUE (tracked.takeCalls().empty());

        first.addAndMakeVisible (tracked.component);
        EXPECT_EQ (tracked.takeCalls(), std::vector<std::string> { "peer" });

        // It leaves the first window, then comes to the second.
        second.addAndMakeVisible (tracked.component);
        EXPECT_EQ (tracked.takeCalls(), (std::vector<std::string> { "peer", "peer" }));

        second.removeChildComponent (&tracked.component);
        EXPECT_EQ (tracked.takeCalls(), std::vector<std::string> { "peer" });
    }

    TEST (WindowTracking, TellsWhenTheWindowItIsInMoves)
    {
        test::HeadlessWindow first, second;
        TrackedComponent tracked;
        first.addAndMakeVisible (tracked.component);
        tracked.takeCalls();

        first.setTopLeftPosition (30, 40);
        EXPECT_EQ (tracked.takeCalls(), std::vector<std::string> { "moved" });
        // Neither a new size of the window nor new bounds of the component inside it counts as a
        // move.
        first.setSize (500, 400);
        tracked.component.setBounds (5, 5, 50, 50);
        EXPECT_TRUE (tracked.takeCalls().empty());

        second.addAndMakeVisible (tracked.component);
        tracked.takeCalls();
        // The component has left this window, so its moves must no longer be reported; those of
        // the second one are.
        first.setTopLeftPosition (60, 70);
        EXPECT_TRUE (tracked.takeCalls().empty());
        second.setTopLeftPosition (80, 90);
        EXPECT_EQ (tracked.takeCalls(), std::vector<std::string> { "moved" });
    }

    TEST (WindowTracking, FollowsAComponentThatIsItsOwnWindow)
    {
        TrackedComponent tracked;
        tracked.component.setBounds (0, 0, 200, 100);

        tracked.component.addToDesktop (0);
        EXPECT_EQ (tracked.takeCalls(), std::vector<std::string> { "peer" });
        // On the desktop the component is its own window, so its own position is now the one that
        // is followed.
        tracked.component.setTopLeftPosition (10, 20);
        EXPECT_EQ (tracked.takeCalls(), std::vector<std::string> { "moved" });
        tracked.component.removeFromDesktop();
    }

    TEST (WindowTracking, ForgetsAWindowThatIsDeleted)
    {
        // Outlives the window in the block below, so the window is deleted while the component is
        // still its child.
        TrackedComponent tracked;
        {
            test::HeadlessWindow window;
            window.addAndMakeVisible (tracked.component);
            tracked.takeCalls();
        }
        test::HeadlessWindow next;
        next.addAndMakeVisible (tracked.component);
        // The calls were last taken before the first window was deleted, so this single "peer"
        // covers both the deletion and the arrival in the next window.
        EXPECT_EQ (tracked.takeCalls(), std::vector<std::string> { "peer" });
        next.setTopLeftPosition (15, 15);
        EXPECT_EQ (tracked.takeCalls(), std::vector<std::string> { "moved" });
    }
} // namespace
} // namespace tolvin
