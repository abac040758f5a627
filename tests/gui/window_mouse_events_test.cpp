#include "foundation/identifiers.h"
#include "gui/create_gui_component.h"
#include "scripting/lua_callback_connector.h"
#include "tests/support/headless_window.h"
#include "tests/support/project_resources_fixture.h"
#include "tests/support/scripting/lua_runtime_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Mouse events that the window's peer receives, as the display server's would
// arrive, find the widget under the pointer and reach the handlers its script
// registered with "on".
namespace
{
using namespace tolvin;
using Strings = std::vector<std::string>;
using MK = juce::ModifierKeys;

// The view, 200 by 100, in window coordinates:
//   outer    10..90 x 10..90, holding inner at 30..70 x 30..70;
//   below    100..140 x 10..50, under glass, which lets every click through;
//   under    150..190 x 10..90, under overlay (transparent, natural), which
//            lets clicks through except over its child knob at 160..180 x 20..40.
// Every widget writes what it hears into "heard": its name, the event, the
// position, where the button went down (drags), the button and the keys held.
constexpr const char* script = R"lua(
local ui = require ("tolvin.ui")
app.audio = require ("tolvin.audio").AudioGraph {}
app.view = ui.Frame {
    width = 200, height = 100, backgroundColor = 0xff101010,
    outer = ui.Frame {
        x = 10, y = 10, width = 80, height = 80, backgroundColor = 0xff303030,
        inner = ui.Frame { x = 20, y = 20, width = 40, height = 40, backgroundColor = 0xff505050 },
    },
    below = ui.Frame { x = 100, y = 10, width = 40, height = 40, backgroundColor = 0xff206020 },
    glass = ui.Frame {
        x = 100, y = 10, width = 40, height = 40, zIndex = 1, hitTestMode = "none",
        backgroundColor = 0x80ffffff,
    },
    under = ui.Frame { x = 150, y = 10, width = 40, height = 80, backgroundColor = 0xff602020 },
    overlay = ui.Frame {
        x = 150, y = 10, width = 40, height = 80, zIndex = 1, hitTestMode = "natural",
        knob = ui.Frame { x = 10, y = 10, width = 20, height = 20, backgroundColor = 0xffc0c0c0 },
    },
}

heard = {}

local function describe (name, event, info)
    local parts = { name, event, info.x .. "," .. info.y }
    if info.downX ~= nil then
        parts[#parts + 1] = "from " .. info.downX .. "," .. info.downY
    end
    if info.button ~= nil then
        parts[#parts + 1] = info.button
    end
    if info.modifiers ~= nil then
        local keys = {}
        for key in pairs (info.modifiers.any) do
            keys[#keys + 1] = key
        end
        table.sort (keys)
        if #keys > 0 then
            parts[#parts + 1] = table.concat (keys, "+")
        end
    end
    return table.concat (parts, " ")
end

local view = app.view
local widgets = { view = view, outer = view.outer, inner = view.outer.inner, below = view.below,
                  glass = view.glass, under = view.under, overlay = view.overlay, knob = view.overlay.knob }
for name, widget in pairs (widgets) do
    for _, event in ipairs ({ "mouseEnter", "mouseExit", "mouseDown", "mouseDrag", "mouseUp" }) do
        widget:on (event, function (self, info)
            heard[#heard + 1] = describe (name, event, info)
        end)
    end
end
)lua";

// One event at the peer: the pointer at a point of the window, with the buttons
// and keys of the flags held.
struct Step
{
    juce::Point<float> at;
    int flags = 0;
};

// Where each case ends: outside the window, every button up.
constexpr Step away { { -10.0f, -10.0f } };

class WindowMouseEvents : public test::LuaRuntimeFixture
{
protected:
    void SetUp() override
    {
        const auto tree = load (script);
        ASSERT_TRUE (tree.isValid());
        ASSERT_TRUE (log.texts().empty()) << log.texts().front();
        connector.emplace (*runtime);
        view = createGUIComponent (childNamed (tree, "view"), resources.resources, *connector, deleter);
        ASSERT_NE (view, nullptr);
        window.addAndMakeVisible (*view);
        ASSERT_NE (window.getPeer(), nullptr);
    }

    void TearDown() override { juce::ModifierKeys::currentModifiers = {}; }

    /** Delivers the steps as the window's platform code does: the keys held
        become the current modifiers, then the peer handles the event. */
    void deliver (const std::vector<Step>& steps)
    {
        for (const auto& step : steps)
        {
            const MK modifiers (step.flags);
            juce::ModifierKeys::currentModifiers = modifiers;
            window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, step.at, modifiers,
                                                juce::MouseInputSource::defaultPressure,
                                                juce::MouseInputSource::defaultOrientation,
                                                juce::Time::currentTimeMillis());
        }
    }

    test::ProjectResourcesFixture resources;
    std::optional<LuaCallbackConnectorImpl> connector;
    AsyncDeleter<juce::Component> deleter;
    // Declared after the view's helpers and before the view, so that the view leaves it first.
    test::HeadlessWindow window { { 0, 0, 200, 100 } };
    std::unique_ptr<juce::Component> view;
};

TEST_F (WindowMouseEvents, ReachTheWidgetUnderThePointerInItsOwnCoordinates)
{
    const struct
    {
        const char* name;
        std::vector<Step> steps;
        Strings heard;
    } cases[] = {
        { "a click on a frame inside a frame",
          { { { 50, 50 } }, { { 50, 50 }, MK::leftButtonModifier }, { { 50, 50 } }, away },
          { "inner mouseEnter 20,20", "inner mouseDown 20,20 left", "inner mouseUp 20,20 left",
            "inner mouseExit -40,-40" } },
        { "a click on the outer frame beside the inner one",
          { { { 15, 85 } }, { { 15, 85 }, MK::leftButtonModifier }, { { 15, 85 } }, away },
          { "outer mouseEnter 5,75", "outer mouseDown 5,75 left", "outer mouseUp 5,75 left",
            "outer mouseExit -20,-20" } },
        { "the right button with keys held",
          { { { 35, 65 } },
            { { 35, 65 }, MK::rightButtonModifier | MK::shiftModifier | MK::ctrlModifier },
            { { 35, 65 }, MK::shiftModifier | MK::ctrlModifier },
            away },
          { "inner mouseEnter 5,35", "inner mouseDown 5,35 right command+ctrl+shift",
            "inner mouseUp 5,35 right command+ctrl+shift", "inner mouseExit -40,-40" } },
        { "the middle button with alt on the view's own background",
          { { { 95, 95 } },
            { { 95, 95 }, MK::middleButtonModifier | MK::altModifier },
            { { 95, 95 }, MK::altModifier },
            away },
          { "view mouseEnter 95,95", "view mouseDown 95,95 middle alt", "view mouseUp 95,95 middle alt",
            "view mouseExit -10,-10" } },
        { "a drag out of the inner frame stays with it until the button goes up",
          { { { 50, 50 } },
            { { 50, 50 }, MK::leftButtonModifier },
            { { 40, 45 }, MK::leftButtonModifier },
            { { 15, 15 }, MK::leftButtonModifier },
            { { 15, 15 } },
            away },
          { "inner mouseEnter 20,20", "inner mouseDown 20,20 left", "inner mouseDrag 10,15 from 20,20 left",
            "inner mouseDrag -15,-15 from 20,20 left", "inner mouseUp -15,-15 left", "inner mouseExit -15,-15",
            "outer mouseEnter 5,5", "outer mouseExit -20,-20" } },
        { "a widget that lets every click through to the one below",
          { { { 120, 30 } }, { { 120, 30 }, MK::leftButtonModifier }, { { 120, 30 } }, away },
          { "below mouseEnter 20,20", "below mouseDown 20,20 left", "below mouseUp 20,20 left",
            "below mouseExit -110,-20" } },
        { "a transparent frame lets a click through beside its child",
          { { { 155, 80 } }, { { 155, 80 }, MK::leftButtonModifier }, { { 155, 80 } }, away },
          { "under mouseEnter 5,70", "under mouseDown 5,70 left", "under mouseUp 5,70 left",
            "under mouseExit -160,-20" } },
        { "a transparent frame's child takes a click over it",
          { { { 170, 30 } }, { { 170, 30 }, MK::leftButtonModifier }, { { 170, 30 } }, away },
          { "knob mouseEnter 10,10", "knob mouseDown 10,10 left", "knob mouseUp 10,10 left",
            "knob mouseExit -170,-30" } },
        { "moving across widgets tells each of the entry and the exit",
          { { { 120, 30 } }, { { 170, 30 } }, { { 155, 80 } }, away },
          { "below mouseEnter 20,20", "below mouseExit 70,20", "knob mouseEnter 10,10", "knob mouseExit -5,60",
            "under mouseEnter 5,70", "under mouseExit -160,-20" } },
    };

    for (const auto& c : cases)
    {
        eval ("heard = {}");
        deliver (c.steps);
        EXPECT_EQ (strings ("heard"), c.heard) << c.name;
    }
    EXPECT_TRUE (log.texts().empty()) << log.texts().front();
}
} // namespace
