/*
 * Puts widgets on nodes and checks how node properties reach the JUCE component, at construction
 * and when they change later, and when a widget writes its bounds back. Other tests cover scaling,
 * posted commands and hit tests without a Lua object. Posted commands arrive only while messages
 * are pumped, so those tests post, wait and then compare what the widgets recorded. Probe repeats
 * the basic checks on the different JUCE bases the template can wrap.
 */
#include "foundation/identifiers.h"
#include "gui/broadcast_refresh.h"
#include "gui/gui_component.h"
#include "tests/gui/test_widget.h"
#include "tests/support/gui/mouse_event.h"
#include "tests/support/headless_window.h"
#include "tests/support/lua_table.h"
#include "tests/support/message_thread.h"
#include "tests/support/recording_tree_listener.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using namespace tolvin;
using test::TestWidget;
using Strings = std::vector<std::string>;

// The extra properties are set here, before a widget exists, so its constructor finds them all in
// place. One that repeats a bounds property replaces it.
DataTree nodeAt (int x, int y, int width, int height, std::initializer_list<juce::NamedValueSet::NamedValue> more = {})
{
    DataTree node { ids::Frame, { { ids::x, x }, { ids::y, y }, { ids::width, width }, { ids::height, height } } };
    for (const auto& property : more)
        node.setProperty (property.name, property.value, nullptr);
    return node;
}

// Counts log lines of any kind, commands as well as refreshes.
bool refreshesArrived (const Strings& log, size_t count)
{
    return test::pumpMessagesUntil ([&] { return log.size() >= count; });
}

TEST (GUIComponent, ConstructionAppliesNameVisibilityOpacityAndBounds)
{
    // The opacity 0.25 makes 63.75 of 255, which rounds to 64, so it reads back as 64/255 and not
    // as a quarter.
    const auto node =
        nodeAt (3, 4, 50, 60, { { ids::objectName, "knob" }, { ids::visible, false }, { ids::opacity, 0.25 } });
    const TestWidget widget (node);

    // The node's name becomes the component ID, and the JUCE component name stays empty.
    EXPECT_EQ (widget.getComponentID(), "knob");
    EXPECT_EQ (widget.getName(), "");
    EXPECT_FALSE (widget.isVisible());
    // JUCE keeps the opacity as a byte: 255 - round (0.25 * 255).
    EXPECT_FLOAT_EQ (widget.getAlpha(), 64.0f / 255.0f);
    EXPECT_EQ (widget.getBounds(), juce::Rectangle<int> (3, 4, 50, 60));
    EXPECT_FALSE (widget.isTransformed());
    EXPECT_EQ (widget.getNode(), node);
    EXPECT_EQ (widget.getRuntime(), nullptr);
    EXPECT_EQ (widget.getObjectId(), -1);
}

TEST (GUIComponent, WithoutANodeEveryPropertyHasItsDefault)
{
    const TestWidget widget ({});
    EXPECT_FALSE (widget.getNode().isValid());
    EXPECT_TRUE (widget.isVisible());
    EXPECT_EQ (widget.getAlpha(), 1.0f);
    EXPECT_EQ (widget.getBounds(), juce::Rectangle<int>());
    EXPECT_FALSE (widget.isPlacedByGrid());
}

TEST (GUIComponent, LiveChangesReachTheComponent)
{
    auto node = nodeAt (0, 0, 10, 10);
    TestWidget widget (node);

    node.setProperty (ids::objectName, "renamed", nullptr);
    EXPECT_EQ (widget.getComponentID(), "renamed");

    node.setProperty (ids::visible, false, nullptr);
    EXPECT_FALSE (widget.isVisible());
    // Removing a property brings back its default rather than keeping the last value.
    node.removeProperty (ids::visible, nullptr);
    EXPECT_TRUE (widget.isVisible());

    node.setProperty (ids::opacity, 0.0, nullptr);
    EXPECT_EQ (widget.getAlpha(), 0.0f);

    node.setProperty (ids::x, 7, nullptr);
    // Text that holds a number is taken as that number.
    node.setProperty (ids::height, "33", nullptr);
    EXPECT_EQ (widget.getBounds(), juce::Rectangle<int> (7, 0, 10, 33));

    node.setProperty (ids::mouseCursor, "text", nullptr);
    EXPECT_TRUE (widget.getMouseCursor() == juce::MouseCursor::IBeamCursor);
    node.removeProperty (ids::mouseCursor, nullptr);
    EXPECT_TRUE (widget.getMouseCursor() == juce::MouseCursor::NormalCursor);
}

TEST (GUIComponent, AScaleWithinAThousandthOfOneLeavesNoTransform)
{
    // One widget goes through all the cases in this order. A deviation of 0.0009 still counts as
    // no scale and one of 0.002 does not; the closing 1.0 follows 2.0 and shows that an earlier
    // transform is taken away again.
    const struct
    {
        double scale;
        bool transformed;
    } cases[] = {
        { 1.0, false },  { 1.0005, false }, { 0.9995, false }, { 1.0009, false },
        { 1.002, true }, { 0.998, true },   { 2.0, true },     { 1.0, false },
    };

    auto node = nodeAt (10, 20, 100, 50);
    TestWidget widget (node);
    for (const auto& c : cases)
    {
        node.setProperty (ids::scale, c.scale, nullptr);
        EXPECT_EQ (widget.isTransformed(), c.transformed) << c.scale;
        // JUCE reports bounds without the transform, so they stay as requested at any scale.
        EXPECT_EQ (widget.getBounds(), juce::Rectangle<int> (10, 20, 100, 50)) << c.scale;
    }
}

TEST (GUIComponent, ScaleIsAboutTheCentreOfTheRequestedBounds)
{
    // A point p moves to centre + scale * (p - centre). With the bounds { 10, 20, 100, 50 } the
    // centre is (60, 45), so at scale 2 the corner (10, 20) goes to (60 - 100, 45 - 50) = (-40,
    // -5), and at 0.5 the corner (110, 70) goes to (85, 57.5). The last case has its centre
    // between whole pixels, at (3.5, 1.5), which must not be rounded.
    const struct
    {
        juce::Rectangle<int> bounds;
        double scale;
        juce::Point<float> from, to;
    } cases[] = {
        { { 10, 20, 100, 50 }, 2.0, { 60, 45 }, { 60, 45 } },
        { { 10, 20, 100, 50 }, 2.0, { 10, 20 }, { -40, -5 } },
        { { 10, 20, 100, 50 }, 0.5, { 110, 70 }, { 85, 57.5f } },
        { { 0, 0, 7, 3 }, 3.0, { 3.5f, 1.5f }, { 3.5f, 1.5f } },
    };

    for (const auto& c : cases)
    {
        auto node = nodeAt (c.bounds.getX(), c.bounds.getY(), c.bounds.getWidth(), c.bounds.getHeight());
        node.setProperty (ids::scale, c.scale, nullptr);
        // At construction the same transform is set.
        const TestWidget widget (node);
        const auto moved = c.from.transformedBy (widget.getTransform());
        EXPECT_NEAR (moved.x, c.to.x, 1e-4) << c.bounds.toString() << " " << c.scale;
        EXPECT_NEAR (moved.y, c.to.y, 1e-4) << c.bounds.toString() << " " << c.scale;
    }
}

TEST (GUIComponent, AScaleChangeRefreshesTheSubtreeDescendantsFirst)
{
    // Declared first, as the widgets are given its address and must not outlive it.
    Strings log;
    auto node = nodeAt (10, 20, 100, 50, { { ids::objectName, "widget" } });
    TestWidget widget (node, &log);
    // The children's nodes are not part of the widget's node, so the refresh follows the component
    // hierarchy. They are added without being made visible and are refreshed all the same.
    TestWidget child (DataTree { ids::Frame, { { ids::objectName, "child" } } }, &log);
    TestWidget grandchild (DataTree { ids::Frame, { { ids::objectName, "grandchild" } } }, &log);
    widget.addChildComponent (child);
    child.addChildComponent (grandchild);

    // Construction with a scale posts nothing, nor does a change that keeps the value.
    const TestWidget scaledFromTheStart (nodeAt (0, 0, 10, 10, { { ids::scale, 2 } }), &log);
    // The node had no scale until now, so the property does change, but its effective value was
    // already 1.
    node.setProperty (ids::scale, 1.0, nullptr);
    // Pumping for a while gives a refresh posted by mistake the time to arrive; without it the
    // empty log would prove nothing.
    test::pumpMessagesFor (std::chrono::milliseconds (20));
    EXPECT_TRUE (log.empty());

    // The change posts the refresh and returns, so the log stays empty until messages are pumped.
    node.setProperty (ids::scale, 2, nullptr);
    EXPECT_TRUE (log.empty());
    ASSERT_TRUE (refreshesArrived (log, 3));
    EXPECT_EQ (log, (Strings { "grandchild refresh", "child refresh", "widget refresh" }));
}

TEST (GUIComponent, CommandsOtherThanTheRefreshReachHandleCommand)
{
    Strings log;
    TestWidget widget (DataTree { ids::Frame, { { ids::objectName, "w" } } }, &log);

    // The refresh id alone is turned into a refresh. Even its neighbour one higher, 379439, is
    // passed on like the others, and the log keeps the order of posting.
    for (const int id : { 7, refreshCommandId, 0, refreshCommandId + 1, -1 })
        widget.postCommandMessage (id);
    ASSERT_TRUE (refreshesArrived (log, 5));
    EXPECT_EQ (log, (Strings { "w command 7", "w refresh", "w command 0", "w command 379439", "w command -1" }));
}

TEST (GUIComponent, GridPlacedWidgetsWriteTheirBoundsBackOthersNever)
{
    // Having gridRow or gridColumn is what counts, whatever the value: even false places the
    // widget by the grid. The similar gridRows does not. The first case sets no property at all.
    const struct
    {
        juce::Identifier placement;
        juce::var value;
        bool placedByGrid;
    } cases[] = {
        { {}, {}, false },
        { ids::gridRow, 1, true },
        { ids::gridColumn, "2", true },
        { ids::gridRow, false, true },
        { ids::gridRows, test::luaTable ({ 1 }), false },
    };

    for (const auto& c : cases)
    {
        auto node = nodeAt (5, 6, 7, 8);
        if (c.placement.isValid())
            node.setProperty (c.placement, c.value, nullptr);
        const auto name = c.placement.toString();

        juce::Component parent;
        TestWidget widget (node);
        parent.addAndMakeVisible (widget);
        EXPECT_EQ (widget.isPlacedByGrid(), c.placedByGrid) << name;
        // A grid-placed widget leaves its placement to the grid.
        EXPECT_EQ (widget.getBounds(), c.placedByGrid ? juce::Rectangle<int>() : juce::Rectangle<int> (5, 6, 7, 8))
            << name;

        // The recorder starts after construction, so it sees the writes that setBounds causes and
        // nothing earlier.
        test::RecordingTreeListener recorder (node);
        widget.setBounds (1, 2, 30, 40);
        const auto expected = c.placedByGrid ? Strings { "x=1", "y=2", "width=30", "height=40" } : Strings {};
        EXPECT_EQ (recorder.propertyChangeTexts(), expected) << name;
        // Without a grid the member still holds the node's 7, although the component is now 30
        // wide.
        EXPECT_EQ (widget.getCommonProperties().width, c.placedByGrid ? 30 : 7) << name;

        // Bounds properties written by a script move only a widget not placed by a grid.
        node.setProperty (ids::x, 50, nullptr);
        EXPECT_EQ (widget.getX(), c.placedByGrid ? 1 : 50) << name;
    }
}

TEST (GUIComponent, AGridPlacedWidgetWritesOnlyWhatChanged)
{
    auto node = nodeAt (1, 2, 30, 40, { { ids::gridRow, 1 } });
    juce::Component parent;
    TestWidget widget (node);
    parent.addAndMakeVisible (widget);
    // Brings the component, which starts without bounds, in line with its node before recording
    // begins.
    widget.setBounds (1, 2, 30, 40);

    test::RecordingTreeListener recorder (node);
    // Here y goes from 2 to 9 and the height from 40 to 41, so these two are written. The move
    // that follows changes nothing and writes nothing.
    widget.setBounds (1, 9, 30, 41);
    widget.setTopLeftPosition (1, 9);
    EXPECT_EQ (recorder.propertyChangeTexts(), (Strings { "y=9", "height=41" }));
}

TEST (GUIComponent, HitTestsByModeWithoutLua)
{
    // The widget's own test hits at x 5 and misses at x 50, and logs the point and the two
    // margins, which are 0 when the mode is plain text. The other modes never ask it, so their log
    // stays empty. Its lines start with a blank because these widgets have no name.
    const struct
    {
        juce::var mode;
        int x;
        bool hits;
        Strings natural;
    } cases[] = {
        // Custom, the default, answers true while no Lua object is connected.
        { {}, 50, true, {} },
        { "custom", 50, true, {} },
        { "all", 50, true, {} },
        { "none", 5, false, {} },
        { "natural", 5, true, { " natural 5 7 0 0" } },
        { "natural", 50, false, { " natural 50 7 0 0" } },
        { test::luaTable ({ "natural", 3, 4 }), 50, false, { " natural 50 7 3 4" } },
    };

    for (const auto& c : cases)
    {
        auto node = nodeAt (0, 0, 100, 100);
        node.setProperty (ids::hitTestMode, c.mode, nullptr);
        TestWidget widget (node);
        EXPECT_EQ (widget.hitTest (c.x, 7), c.hits) << c.mode.toString();
        EXPECT_EQ (widget.ownLog, c.natural) << c.mode.toString();
    }
}

TEST (GUIComponent, AWidgetThatDoesNotHitLetsThePointFallThroughToTheComponentBelow)
{
    const struct
    {
        const char* mode;
        bool widgetGetsIt;
    } cases[] = { { "all", true }, { "none", false }, { "natural", false }, { "custom", true } };

    for (const auto& c : cases)
    {
        // The window is built first and so goes last. The component below is added before the
        // widget and therefore lies under it, and JUCE asks the upper one first.
        test::HeadlessWindow window;
        juce::Component below;
        below.setBounds (0, 0, 100, 100);
        window.addAndMakeVisible (below);
        TestWidget widget (nodeAt (0, 0, 100, 100, { { ids::hitTestMode, c.mode } }));
        window.addAndMakeVisible (widget);

        const auto* found = window.getComponentAt (50, 50);
        EXPECT_EQ (found, c.widgetGetsIt ? static_cast<juce::Component*> (&widget) : &below) << c.mode;
    }
}

// Every base the widgets build on: constructed from its arguments, bound to the
// node, and with the template's command routing.
template <typename Base>
struct Probe : GUIComponent<Base>
{
    template <typename... BaseArgs>
    explicit Probe (const DataTree& node, BaseArgs&&... baseArgs)
        : GUIComponent<Base> (node, std::forward<BaseArgs> (baseArgs)...)
    {
    }

    // Refresh commands end up in refresh(), so this list holds the other ids.
    void handleCommand (int commandId) override { commands.push_back (commandId); }
    void refresh() override { ++refreshes; }

    std::vector<int> commands;
    int refreshes = 0;
};

template <typename Base>
std::unique_ptr<Probe<Base>> makeProbe (const DataTree& node)
{
    // The choice is made at compile time, since the branch with the slider's arguments would not
    // compile for the other bases. Both slider options differ from JUCE's defaults, so a test can
    // tell that they arrived.
    if constexpr (std::is_same_v<Base, juce::TextButton>)
        return std::make_unique<Probe<Base>> (node, juce::String ("press"));
    else if constexpr (std::is_same_v<Base, juce::Slider>)
        return std::make_unique<Probe<Base>> (node, juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    else
        return std::make_unique<Probe<Base>> (node);
}

template <typename Base>
struct GUIComponentOnEveryBase : ::testing::Test
{
};

using Bases = ::testing::Types<juce::Component, juce::ImageComponent, juce::Viewport, juce::TextButton, juce::Slider>;
TYPED_TEST_SUITE (GUIComponentOnEveryBase, Bases);

TYPED_TEST (GUIComponentOnEveryBase, IsBoundToItsNodeAndRoutesCommands)
{
    auto node = nodeAt (1, 2, 30, 40, { { ids::objectName, "probe" }, { ids::hitTestMode, "none" } });
    const auto probe = makeProbe<TypeParam> (node);

    EXPECT_EQ (probe->getComponentID(), "probe");
    EXPECT_EQ (probe->getBounds(), juce::Rectangle<int> (1, 2, 30, 40));
    // The mode none decides here, whatever hit test the base brings along.
    EXPECT_FALSE (probe->hitTest (5, 5));
    node.setProperty (ids::width, 31, nullptr);
    EXPECT_EQ (probe->getWidth(), 31);

    // The refresh is posted first, so once the 12 has arrived the refresh has been handled too.
    probe->postCommandMessage (refreshCommandId);
    probe->postCommandMessage (12);
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return ! probe->commands.empty(); }));
    EXPECT_EQ (probe->refreshes, 1);
    EXPECT_EQ (probe->commands, std::vector<int> { 12 });
}

TEST (GUIComponent, BaseOptionsArePassedOn)
{
    const auto slider = makeProbe<juce::Slider> ({});
    EXPECT_EQ (slider->getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (makeProbe<juce::TextButton> ({})->getButtonText(), "press");
}

TEST (GUIComponent, AButtonsClickCommandGoesToHandleCommandNotToTheButton)
{
    const auto button = makeProbe<juce::TextButton> ({});
    int clicks = 0;
    button->onClick = [&clicks] { ++clicks; };

    // JUCE's triggerClick posts a command to the button itself. The template takes commands over,
    // so the button's own handling never sees it and onClick is not called.
    button->triggerClick();
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return ! button->commands.empty(); }));
    EXPECT_EQ (button->commands.size(), 1u);
    EXPECT_EQ (clicks, 0);
}

TEST (GUIComponent, MouseHandlersRunTheBasesOwnHandlingToo)
{
    const auto button = makeProbe<juce::TextButton> (nodeAt (0, 0, 50, 20));
    // JUCE's own mouseDown is what puts a button into the down state, so the state shows that the
    // handler passed the event on.
    button->mouseDown (test::mouseEvent (*button, { 5, 5 }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (button->getState(), juce::Button::buttonDown);
}
} // namespace
