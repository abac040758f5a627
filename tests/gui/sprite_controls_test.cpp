/*
 * Drives the sprite widgets over generated image strips and checks which frame is painted, where a
 * hit lands and how widget values and node properties follow each other. One fixture builds
 * widgets directly from a node; the other two run a Lua script and let the factory build them. The
 * frames of a strip are told apart by colour, so a test can ask which one shows at a pixel, with
 * -1 for none. A strip is written before the widget that uses it is made, and the images are
 * settled before anything is painted or hit. The tests then change the node or the widget and read
 * the other side.
 */
#include "foundation/identifiers.h"
#include "gui/create_gui_component.h"
#include "gui/fader.h"
#include "gui/sprite_button.h"
#include "gui/sprite_dial.h"
#include "gui/sprite_image.h"
#include "gui/sprite_toggle.h"
#include "scripting/lua_callback_connector.h"
#include "tests/gui/sprite_strip_files.h"
#include "tests/support/gui/mouse_event.h"
#include "tests/support/scripting/lua_runtime_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace tolvin;
using Properties = std::initializer_list<juce::NamedValueSet::NamedValue>;

// The given properties are set after the defaults and replace them, so a test can ask for 40 by 20
// instead of 10 by 10.
DataTree controlNode (const juce::Identifier& type, Properties properties)
{
    DataTree node (type, { { ids::objectName, "control" }, { ids::width, 10 }, { ids::height, 10 } });
    for (const auto& property : properties)
        node.setProperty (property.name, property.value, nullptr);
    return node;
}

// Controls of 10 by 10 over strips of 10 by 10 frames marked by their colours.
class SpriteControls : public ::testing::Test
{
protected:
    // The fixture owns the control and the caller gets a reference to it. A second call in the
    // same test destroys the first control, and the earlier reference must not be used after that.
    template <typename Control>
    Control& make (const juce::Identifier& type, Properties properties)
    {
        node = controlNode (type, properties);
        auto made = std::make_unique<Control> (node, files.resources);
        auto& control = *made;
        widget = std::move (made);
        // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
        // function that returns one.
        EXPECT_TRUE (test::settleImages (files));
        return control;
    }

    test::ImageFolderResources files;
    DataTree node;
    // Declared last so that it is destroyed first, while the node and the resources it was built
    // from still exist.
    std::unique_ptr<juce::Component> widget;
};

TEST_F (SpriteControls, ButtonShowsTheFrameOfItsState)
{
    test::writeSpriteStrip (files, "button.png", 6, 10, 10, Orientation::vertical);
    // The strip holds pairs of off and on frames in the order normal, down, over. The frame is the
    // start of the pair plus the value: over starts at 4, so with value 1 it shows frame 5.
    const struct
    {
        int value;
        juce::Button::ButtonState state;
        int frame;
    } cases[] = {
        { 0, juce::Button::buttonNormal, 0 }, { 1, juce::Button::buttonNormal, 1 }, { 0, juce::Button::buttonDown, 2 },
        { 1, juce::Button::buttonDown, 3 },   { 0, juce::Button::buttonOver, 4 },   { 1, juce::Button::buttonOver, 5 },
    };

    auto& button = make<SpriteButton> (ids::Button, { { ids::image, "button.png" } });
    for (const auto& c : cases)
    {
        // The value goes in through the node and the state through the button, which shows that
        // the toggle state follows the node.
        node.setProperty (ids::value, c.value, nullptr);
        button.setState (c.state);
        EXPECT_EQ (button.getToggleState(), c.value == 1);
        EXPECT_EQ (test::frameShownAt (button, 5, 5), c.frame) << "value " << c.value << ", state " << c.state;
    }
}

TEST_F (SpriteControls, ButtonHitTestUsesTheFrameOfItsState)
{
    // Only the pressed frames have pixels.
    test::writeSpriteStrip (files, "pressed.png", 6, 10, 10, Orientation::horizontal, false, { 0, 1, 4, 5 });
    // The normal state uses frame 0 or 1, both blank, and the down state uses 2 or 3, both filled.
    // Going from a miss to a hit therefore proves that the hit test looks at the current frame.
    // The orientation is given to match the strip written above.
    auto& button = make<SpriteButton> (
        ids::Button,
        { { ids::image, "pressed.png" }, { ids::spriteOrientation, "horizontal" }, { ids::hitTestMode, "natural" } });
    EXPECT_FALSE (button.hitTest (5, 5));
    button.setState (juce::Button::buttonDown);
    EXPECT_TRUE (button.hitTest (5, 5));

    // This replaces the fixture's widget, so the first button is gone from here on.
    auto& bare = make<SpriteButton> (ids::Button, { { ids::hitTestMode, "natural" } });
    EXPECT_TRUE (bare.hitTest (5, 5)) << "without a strip everywhere";
}

TEST_F (SpriteControls, ToggleShowsFrameValueAndNothingPastItsFrames)
{
    test::writeSpriteStrip (files, "toggle.png", 3, 10, 10, Orientation::vertical);
    auto& toggle = make<SpriteToggle> (
        ids::Toggle, { { ids::image, "toggle.png" }, { ids::numSprites, 3 }, { ids::hitTestMode, "natural" } });

    // Three sprites give frames 0 to 2. The values 3 and 10000 are neither wrapped nor clamped:
    // nothing is painted, and the natural hit test misses as well.
    const struct
    {
        int value;
        int frame;
    } cases[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, -1 }, { 10000, -1 } };
    for (const auto& c : cases)
    {
        node.setProperty (ids::value, c.value, nullptr);
        EXPECT_EQ (test::frameShownAt (toggle, 5, 5), c.frame) << c.value;
        EXPECT_EQ (toggle.hitTest (5, 5), c.frame >= 0) << c.value;
    }
}

TEST_F (SpriteControls, DialShowsTheNearestFrameOfItsValue)
{
    test::writeSpriteStrip (files, "dial.png", 5, 10, 10, Orientation::vertical);
    auto& dial = make<SpriteDial> (ids::Dial, { { ids::image, "dial.png" }, { ids::numSprites, 5 } });

    // Frame round (4 * value), halves away from zero.
    const struct
    {
        // Five frames leave four steps. 0.1 gives 0.4 and stays at frame 0, 0.125 gives 0.5 and
        // goes up to 1, 0.6 gives 2.4 and stays at 2, and 0.875 gives 3.5 and goes up to 4. Both
        // halves are exact in binary, so no rounding error can tip them.
        double value;
        int frame;
    } cases[] = { { 0.0, 0 }, { 0.1, 0 }, { 0.125, 1 }, { 0.5, 2 }, { 0.6, 2 }, { 0.875, 4 }, { 1.0, 4 } };
    for (const auto& c : cases)
    {
        node.setProperty (ids::value, c.value, nullptr);
        EXPECT_EQ (dial.getFrameIndex(), c.frame) << c.value;
        EXPECT_EQ (test::frameShownAt (dial, 5, 5), c.frame) << c.value;
    }

    // The synchronous notification makes the change reach the node before the next line reads it;
    // an asynchronous one would wait for the message loop.
    dial.setValue (0.25, juce::sendNotificationSync);
    EXPECT_EQ (static_cast<double> (node.getProperty (ids::value)), 0.25) << "the slider writes the node";
}

// A frame opaque on its left half, turned by rotation over -90 to 90 degrees:
// painting and the natural hit test agree.
TEST_F (SpriteControls, DialTurnsItsFrameAndHitTestsTheTurnedFrame)
{
    test::writeSpriteStrip (files, "half.png", 1, 10, 10, Orientation::vertical, true);
    auto& dial = make<SpriteDial> (ids::Dial, { { ids::image, "half.png" },
                                                { ids::rotateDegreeMin, -90 },
                                                { ids::rotateDegreeMax, 90 },
                                                { ids::rotation, 0.5 },
                                                { ids::hitTestMode, "natural" } });
    // The angle is -90 + 180 * rotation, so 0.5 gives 0 degrees and 1.0 gives 90. The pixel (2, 5)
    // lies 3 left of the centre (5, 5); a clockwise quarter turn takes it 3 above, to (5, 2). Each
    // case swaps or moves the two probes to suit, and so catches a turn in the wrong direction.
    const struct
    {
        double rotation;
        juce::Point<int> opaque, transparent;
    } cases[] = {
        { 0.5, { 2, 5 }, { 7, 5 } }, // unturned: the left half
        { 1.0, { 5, 2 }, { 5, 7 } }, // 90 degrees clockwise: the top half
        { 0.0, { 5, 7 }, { 5, 2 } }, // 90 degrees anticlockwise: the bottom half
    };
    for (const auto& c : cases)
    {
        node.setProperty (ids::rotation, c.rotation, nullptr);
        EXPECT_EQ (test::frameShownAt (dial, c.opaque.x, c.opaque.y), 0) << c.rotation;
        EXPECT_EQ (test::frameShownAt (dial, c.transparent.x, c.transparent.y), -1) << c.rotation;
        EXPECT_TRUE (dial.hitTest (c.opaque.x, c.opaque.y)) << c.rotation;
        EXPECT_FALSE (dial.hitTest (c.transparent.x, c.transparent.y)) << c.rotation;
    }
}

TEST_F (SpriteControls, DialLinksRotationAndValue)
{
    // Only the value is given, so a rotation of 0.3 shows that linking copies the value across on
    // construction.
    auto& dial = make<SpriteDial> (ids::Dial, { { ids::value, 0.3 }, { ids::rotationLinkedToValue, true } });
    EXPECT_EQ (static_cast<double> (node.getProperty (ids::rotation)), 0.3);

    // The link works in this direction too: writing the rotation changes both the node's value and
    // the slider's own.
    node.setProperty (ids::rotation, 0.6, nullptr);
    EXPECT_EQ (static_cast<double> (node.getProperty (ids::value)), 0.6);
    EXPECT_EQ (dial.getValue(), 0.6);

    dial.setValue (0.9, juce::sendNotificationSync);
    EXPECT_EQ (static_cast<double> (node.getProperty (ids::rotation)), 0.9);

    // Once unlinked, the value moves to 0.1 while the rotation keeps the 0.9 of the step before.
    node.setProperty (ids::rotationLinkedToValue, false, nullptr);
    node.setProperty (ids::value, 0.1, nullptr);
    EXPECT_EQ (static_cast<double> (node.getProperty (ids::rotation)), 0.9);
}

TEST_F (SpriteControls, DialWithoutImagesIsHitInItsCentredCircle)
{
    // The largest centred square in 40 by 20 runs from x = 10 to 30, and its circle has centre
    // (20, 10) and radius 10. The point (5, 10) is 15 away. The point (11, 1) is inside the square
    // but about 12.7 away. The point (8, 10) is 12 away, 2 too far, and is let in by the tolerance
    // of 3.
    auto& dial = make<SpriteDial> (ids::Dial, { { ids::width, 40 }, { ids::height, 20 } });
    EXPECT_TRUE (dial.naturalHitTest (20, 10, 0, 0));
    EXPECT_FALSE (dial.naturalHitTest (5, 10, 0, 0)) << "left of the square";
    EXPECT_FALSE (dial.naturalHitTest (11, 1, 0, 0)) << "the square's corner";
    EXPECT_TRUE (dial.naturalHitTest (8, 10, 3, 3)) << "within the tolerance";
}

// A toggle built by a script, whose Lua object may step its value on each click.
class ToggleClicks : public test::LuaRuntimeFixture
{
protected:
    // The handler text is appended after the view is built, because it defines a function on
    // app.view.toggle, which must exist by then. The toggle starts at value 1.
    SpriteToggle& makeToggle (const std::string& handler)
    {
        test::writeSpriteStrip (files, "toggle.png", 3, 10, 10, Orientation::vertical);
        const auto tree = load ("local ui = require ('tolvin.ui')\n"
                                "app.view = ui.Frame { toggle = ui.Toggle {\n"
                                "    width = 10, height = 10, image = 'toggle.png', numSprites = 3, value = 1 } }\n"
                                + handler);
        node = childNamed (childNamed (tree, "view"), "toggle");
        // Lives only until this method returns, yet later clicks still reach the script, so the
        // connection made during the build does not depend on the connector staying alive.
        LuaCallbackConnectorImpl connector (*runtime);
        widget = createGUIComponent (node, files.resources, connector, deleter);
        auto* toggle = dynamic_cast<SpriteToggle*> (widget.get());
        EXPECT_NE (toggle, nullptr);
        EXPECT_TRUE (test::settleImages (files));
        return *toggle;
    }

    // Returns one entry per click, read after the release, so it shows what the handler has done
    // by then.
    std::vector<int> framesAfterClicks (SpriteToggle& toggle, int clicks)
    {
        std::vector<int> frames;
        for (int i = 0; i < clicks; ++i)
        {
            toggle.mouseDown (test::mouseEvent (toggle, { 5, 5 }));
            toggle.mouseUp (test::mouseEvent (toggle, { 5, 5 }));
            frames.push_back (test::frameShownAt (toggle, 5, 5));
        }
        return frames;
    }

    test::ImageFolderResources files;
    AsyncDeleter<juce::Component> deleter;
    DataTree node;
    std::unique_ptr<juce::Component> widget;
};

TEST_F (ToggleClicks, AClickAloneLeavesTheFrame)
{
    auto& toggle = makeToggle ("");
    // Without a handler both clicks leave frame 1 in place: the toggle does not step its value by
    // itself.
    EXPECT_EQ (framesAfterClicks (toggle, 2), (std::vector<int> { 1, 1 }));
}

TEST_F (ToggleClicks, AScriptSteppingTheValueStepsTheFrames)
{
    // Acting on the release alone gives one step per click. From 1 the values go to 2, then (2 +
    // 1) % 3 = 0, then 1 and 2, and the frames follow.
    auto& toggle = makeToggle ("function app.view.toggle:broadcastChange (name)\n"
                               "    if name == 'mouseUp' then self.value = (self.value + 1) % 3 end\n"
                               "end");
    EXPECT_EQ (framesAfterClicks (toggle, 4), (std::vector<int> { 2, 0, 1, 2 }));
}

// Each node type of the family is built by the element factory from its Lua class.
class SliderAndSpriteFactoryRows : public test::LuaRuntimeFixture
{
};

TEST_F (SliderAndSpriteFactoryRows, EachTypeGetsItsWidget)
{
    const struct
    {
        const char* type;
        // Casting null gives null, so a failed build is reported as the wrong class and does not
        // crash.
        bool (*isRightClass) (const juce::Component*);
    } cases[] = {
        { "Fader", [] (const juce::Component* c) { return dynamic_cast<const Fader*> (c) != nullptr; } },
        { "Dial", [] (const juce::Component* c) { return dynamic_cast<const SpriteDial*> (c) != nullptr; } },
        { "SpriteImage", [] (const juce::Component* c) { return dynamic_cast<const SpriteImage*> (c) != nullptr; } },
        { "Button", [] (const juce::Component* c) { return dynamic_cast<const SpriteButton*> (c) != nullptr; } },
        { "Toggle", [] (const juce::Component* c) { return dynamic_cast<const SpriteToggle*> (c) != nullptr; } },
    };

    test::ImageFolderResources files;
    AsyncDeleter<juce::Component> deleter;
    for (const auto& c : cases)
    {
        // Gives each type a fresh Lua state. The widget and connector of the round before are
        // local to the loop body and already gone, so neither outlives the runtime it was tied to.
        runtime.reset();
        const auto tree = load (std::string ("local ui = require ('tolvin.ui')\n"
                                             "app.view = ui.Frame { control = ui.")
                                + c.type + " { width = 20, height = 40, thumbHeight = 10 } }");
        const auto node = childNamed (childNamed (tree, "view"), "control");
        // Messages from loading are dropped, so the last check of the round covers the build
        // alone.
        log.clear();
        ASSERT_EQ (node.getType().toString(), c.type);
        LuaCallbackConnectorImpl connector (*runtime);
        const auto widget = createGUIComponent (node, files.resources, connector, deleter);
        EXPECT_TRUE (c.isRightClass (widget.get())) << c.type;
        // Casts sideways from the component to the callback interface, which gives null if the
        // widget does not implement it. The runtime pointer is then asked for only on a real
        // source, and a non-null one shows that the connector has tied the widget to Lua.
        const auto* source = dynamic_cast<const LuaRuntime::LuaCallbackSource*> (widget.get());
        EXPECT_TRUE (source != nullptr && source->getRuntime() != nullptr) << c.type << " is connected";
        EXPECT_EQ (log.texts(), std::vector<std::string> {}) << c.type;
    }
}
} // namespace
