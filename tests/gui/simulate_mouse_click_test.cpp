/*
 * Checks the events that simulateMouseClick sends to a component: their order, their position and
 * what they carry. A recording component writes its handler calls into a list owned by the test,
 * so the record outlives a component that deletes itself halfway through.
 */
#include "gui/simulate_mouse_click.h"

#include <gtest/gtest.h>

namespace
{
using Strings = std::vector<std::string>;

/** Records its mouse handlers with the event position; may delete itself in one of them. */
struct ClickRecorder : juce::Component
{
    Strings& calls;
    std::string deleteIn;

    // The odd height puts the centre at (20, 10.5), which shows that the position is not rounded
    // to a whole pixel.
    explicit ClickRecorder (Strings& record) : calls (record) { setSize (40, 21); }

    void record (const char* name, const juce::MouseEvent& event)
    {
        calls.push_back (std::string (name) + " " + event.position.toString().toStdString());
        // Comes after the entry is stored, since no member may be touched once the object is gone.
        if (deleteIn == name)
            delete this;
    }

    void mouseEnter (const juce::MouseEvent& e) override { record ("enter", e); }
    void mouseDown (const juce::MouseEvent& e) override { record ("down", e); }
    void mouseUp (const juce::MouseEvent& e) override { record ("up", e); }
    void mouseExit (const juce::MouseEvent& e) override { record ("exit", e); }
};

TEST (SimulateMouseClick, EntersPressesReleasesAndLeavesAtTheCentre)
{
    Strings calls;
    ClickRecorder component (calls);
    tolvin::simulateMouseClick (component);
    EXPECT_EQ (calls, (Strings { "enter 20, 10.5", "down 20, 10.5", "up 20, 10.5", "exit 20, 10.5" }));
}

TEST (SimulateMouseClick, StopsWhenTheComponentDeletesItself)
{
    Strings calls;
    // Made with new and held by a bare pointer because the recorder deletes itself in mouseDown;
    // an owner here would delete it twice.
    auto* component = new ClickRecorder (calls);
    component->deleteIn = "down";
    tolvin::simulateMouseClick (*component);
    EXPECT_EQ (calls, (Strings { "enter 20, 10.5", "down 20, 10.5" }));
}

TEST (SimulateMouseClick, EventCarriesNoButtonModifierOrClick)
{
    struct Probe : juce::Component
    {
        // The three starting values differ from the expected ones, so the test also fails if
        // mouseDown is never called.
        juce::ModifierKeys mods { juce::ModifierKeys::shiftModifier };
        int clicks = -1;
        float pressure = 0;

        void mouseDown (const juce::MouseEvent& e) override
        {
            mods = e.mods;
            clicks = e.getNumberOfClicks();
            pressure = e.pressure;
        }
    } probe;

    tolvin::simulateMouseClick (probe);
    EXPECT_EQ (probe.mods.getRawFlags(), 0);
    EXPECT_EQ (probe.clicks, 0);
    EXPECT_EQ (probe.pressure, 1.0f);
}
} // namespace
