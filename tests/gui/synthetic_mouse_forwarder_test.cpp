/*
 * Checks that SyntheticMouseForwarder passes a mouse event on to a target as the target's own, at
 * a position converted from the given screen point. Target logs what arrives, and the log is
 * compared as a whole, so a release that should be dropped would show up as an extra entry.
 */
#include "gui/synthetic_mouse_forwarder.h"
#include "tests/support/gui/mouse_event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace tolvin;
using Strings = std::vector<std::string>;

/** Logs the mouse events it receives with their position and component. */
struct Target : juce::Component
{
    void mouseUp (const juce::MouseEvent& e) override { add ("up", e); }
    void mouseEnter (const juce::MouseEvent& e) override { add ("enter", e); }
    void mouseExit (const juce::MouseEvent& e) override { add ("exit", e); }

    void add (const char* what, const juce::MouseEvent& e)
    {
        log.push_back (std::string (what) + " " + e.position.roundToInt().toString().toStdString()
                       + (e.eventComponent == this && e.originalComponent == this ? "" : " elsewhere"));
    }

    Strings log;
};

TEST (SyntheticMouseForwarder, ReleasesReachTheTargetOnlyOnItEnteringAndLeavingAlways)
{
    juce::Component parent;
    parent.setBounds (100, 200, 400, 300);
    Target target;
    parent.addAndMakeVisible (target);
    target.setBounds (10, 20, 50, 40);

    // The event came to another component, which is gone by the time it is forwarded.
    auto other = std::make_unique<juce::Component>();
    // Its position (1, 2) must not appear in the log, since the screen point passed to the
    // forwarder decides.
    const auto event = test::mouseEvent (*other, { 1, 2 });
    other.reset();

    SyntheticMouseForwarder forwarder;
    // The target covers x 110 … 159 and y 220 … 259 on screen, so 115, 225 becomes 5, 5, while 109
    // and 160 fall just outside.
    forwarder.mouseUp (event, { 115, 225 }, target);
    forwarder.mouseUp (event, { 109, 225 }, target);
    forwarder.mouseUp (event, { 160, 225 }, target);
    forwarder.mouseEnter (event, { 300, 400 }, target);
    forwarder.mouseExit (event, { 0, 0 }, target);

    EXPECT_EQ (target.log, (Strings { "up 5, 5", "enter 190, 180", "exit -110, -220" }));
}
} // namespace
