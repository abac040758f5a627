/*
 * Moves and resizes plain components under a ParentWindowWatcher and checks its listener's log,
 * where the first change is a press outside, further ones are silent until the timer callback logs
 * the release, and the next one starts a new press.
 */
#include "gui/parent_window_watcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace tolvin;
using Strings = std::vector<std::string>;

struct StateLog : PopupMouseManager::Listener
{
    void applicationLostFocus() override { log.push_back ("lostFocus"); }
    void mouseStateChanged (PopupMouseState state) override { log.push_back (actionName (state)); }
    void becameTopmost() override { log.push_back ("topmost"); }

    Strings log;
};

TEST (ParentWindowWatcher, AMoveIsAPressOutsideAndItsEndTheRelease)
{
    juce::Component window;
    window.setBounds (0, 0, 100, 100);
    StateLog listener;
    ParentWindowWatcher watcher (window, listener);

    window.setTopLeftPosition (10, 0);
    window.setSize (200, 100);
    window.setTopLeftPosition (20, 0);
    EXPECT_EQ (listener.log, Strings { "mouseDownOutside" }) << "moves within the first 350 ms add nothing";

    // Stands for the timer running out, so no real waiting is needed.
    watcher.timerCallback();
    window.setTopLeftPosition (30, 0);
    EXPECT_EQ (listener.log, (Strings { "mouseDownOutside", "mouseUpOutside", "mouseDownOutside" }));
}

TEST (ParentWindowWatcher, OutlivingItsWindowOrGoingFirstIsSafe)
{
    StateLog listener;
    auto window = std::make_unique<juce::Component>();
    auto watcher = std::make_unique<ParentWindowWatcher> (*window, listener);
    window.reset();
    watcher.reset();

    juce::Component stays;
    // The unnamed watcher is destroyed at the end of this statement, so the move below happens
    // with nobody listening.
    ParentWindowWatcher (stays, listener);
    stays.setTopLeftPosition (5, 5);
    EXPECT_TRUE (listener.log.empty());
}
} // namespace
