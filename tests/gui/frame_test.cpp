/*
 * Runs a Frame built from a data tree and checks that its child components follow the nodes:
 * placement by the grid, stacking by zIndex, hit testing, background, accessibility and removal. A
 * test builds the nodes, makes the Frame from them and then changes the nodes; component bounds
 * are compared straight away, because changes pass through synchronous notifications. Layout also
 * writes results back, so the grid tests read the bounds from the node as well as from the
 * component. Deleting a removed child and loading a background image need the message loop, so
 * those tests pump messages first. The last fixture drives the same Frame from Lua, where
 * callbacks change the children in the middle of a layout or a mouse event.
 */
#include "foundation/identifiers.h"
#include "gui/frame.h"
#include "scripting/lua_callback_connector.h"
#include "tests/gui/image_folder_resources.h"
#include "tests/gui/lua_warnings.h"
#include "tests/gui/widget_node.h"
#include "tests/support/gui/mouse_event.h"
#include "tests/support/headless_window.h"
#include "tests/support/lua_table.h"
#include "tests/support/message_thread.h"
#include "tests/support/project_resources_fixture.h"
#include "tests/support/scripting/lua_runtime_fixture.h"
#include "tests/support/scripting/unconnected_callback_connector.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace
{
using namespace tolvin;
using test::luaTable;
using Properties = test::NodeProperties;
using Strings = std::vector<std::string>;
using Bounds = juce::Rectangle<int>;

// The name given here is the one the tests look up later as the component ID, so siblings in a
// test need different names.
DataTree frameNode (const juce::String& name, Properties properties = {})
{
    return test::widgetNode (ids::Frame, name, properties);
}

// Searches the direct children and returns the first match, or null when no component was made for
// that name. Callers that dereference the result at once rely on the child being there.
juce::Component* childComponent (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
        if (child->getComponentID() == name)
            return child;
    return nullptr;
}

// The children's names from back to front.
Strings stacking (const juce::Component& parent)
{
    // JUCE keeps children in painting order, so walking the list from the start already gives the
    // stacking order without sorting.
    Strings names;
    for (const auto* child : parent.getChildren())
        names.push_back (child->getComponentID().toStdString());
    return names;
}

class FrameTest : public ::testing::Test
{
protected:
    // The tests keep the result in a local variable, so the Frame is destroyed before the fixture
    // members passed to it here.
    std::unique_ptr<Frame> makeFrame (const DataTree& frameNodeToUse)
    {
        return std::make_unique<Frame> (frameNodeToUse, resources.resources, connector, deleter);
    }

    // The view "view" of 100 by 50 with these properties and children.
    std::unique_ptr<Frame> makeView (Properties properties, std::initializer_list<DataTree> children = {})
    {
        // The default size comes first so that a width or height among the given properties
        // replaces it.
        view = frameNode ("view", { { ids::width, 100 }, { ids::height, 50 } });
        for (const auto& property : properties)
            view.setProperty (property.name, property.value, nullptr);
        // Index -1 appends, which keeps the node order equal to the order in the list. The
        // children are in place before the Frame exists, so it makes them in its constructor and
        // not through a notification.
        for (const auto& child : children)
            view.addChild (child, -1, nullptr);
        return makeFrame (view);
    }

    // Reads the bounds from the node and not from the component, so a test can show that the
    // layout wrote its result back.
    static Bounds nodeBounds (const DataTree& tree)
    {
        return { tree.getProperty (ids::x), tree.getProperty (ids::y), tree.getProperty (ids::width),
                 tree.getProperty (ids::height) };
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    test::LuaLogCapture log;
    test::ProjectResourcesFixture resources;
    test::UnconnectedCallbackConnector connector;
    // Takes over components whose nodes are removed; they stay alive until messages are pumped.
    AsyncDeleter<juce::Component> deleter;
    // Kept so that a test can change the node after making the Frame. Copies of a DataTree refer
    // to the same node, which is why a change made here reaches the Frame.
    DataTree view;
};

TEST_F (FrameTest, GridPlacesTheChildrenThatAskForIt)
{
    // The view is 100 by 50 in each case. With a gap of 10, two columns get (100 - 10) / 2 = 45
    // each and the second starts at 45 + 10 = 55. Padding of 30 leaves 100 - 60 = 40 across, but
    // 50 - 60 is negative, so the height becomes 0. A fixed row of 20 leaves 50 - 20 = 30 for the
    // ratio row. Margins count on both sides: 100 - 2 * 5 = 90 and 50 - 2 * 4 = 42. Offsets move
    // the finished cell from 10, 10 to 13, 8 and leave its size alone.
    const struct
    {
        const char* name;
        Properties frame;
        Properties child;
        // Position and size within the view, expected of the component and of its node alike.
        Bounds bounds;
    } cases[] = {
        { "column 2 without a row", { { ids::gridColumns, 2 } }, { { ids::gridColumn, 2 } }, { 50, 0, 50, 50 } },
        { "no grid properties keep the node's bounds",
          { { ids::gridColumns, 2 } },
          { { ids::x, 5 }, { ids::y, 6 }, { ids::width, 7 }, { ids::height, 8 } },
          { 5, 6, 7, 8 } },
        { "padding", { { ids::gridPad, 10 } }, { { ids::gridRow, 1 } }, { 10, 10, 80, 30 } },
        { "padding leaving no room", { { ids::gridPad, 30 } }, { { ids::gridRow, 1 } }, { 30, 30, 40, 0 } },
        { "gap between columns",
          { { ids::gridColumns, 2 }, { ids::gridGap, 10 } },
          { { ids::gridColumn, 2 } },
          { 55, 0, 45, 50 } },
        { "row tracks",
          { { ids::gridRows, luaTable ({ 20, "1ratio" }) } },
          { { ids::gridRow, 2 } },
          { 0, 20, 100, 30 } },
        { "size and justification in the cell",
          {},
          { { ids::gridRow, 1 },
            { ids::widthInGridCell, 20 },
            { ids::heightInGridCell, 10 },
            { ids::justifyInGridCell, "bottomRight" } },
          { 80, 40, 20, 10 } },
        { "margins",
          {},
          { { ids::gridRow, 1 }, { ids::xMarginInGridCell, 5 }, { ids::yMarginInGridCell, 4 } },
          { 5, 4, 90, 42 } },
        { "offsets after the layout",
          { { ids::gridPad, 10 } },
          { { ids::gridRow, 1 }, { ids::xOffsetInGridCell, 3 }, { ids::yOffsetInGridCell, -2 } },
          { 13, 8, 80, 30 } },
    };

    for (const auto& c : cases)
    {
        // Nodes and Frame are new for each case, so no property carries over from the case before.
        const auto child = frameNode ("child", c.child);
        const auto frame = makeView (c.frame, { child });
        const auto* component = childComponent (*frame, "child");
        // A missing child ends the whole test, since the next lines dereference the pointer.
        ASSERT_NE (component, nullptr) << c.name;
        EXPECT_EQ (component->getBounds(), c.bounds) << c.name;
        EXPECT_EQ (nodeBounds (child), c.bounds) << c.name << ": the node holds the bounds";
    }
    // Looked at once after the loop: none of the valid settings may log a warning, not even
    // padding that leaves no room.
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (FrameTest, GridSettingsAndSizeChangesLayOutAgain)
{
    const auto child = frameNode ("child", { { ids::gridColumn, 2 } });
    const auto frame = makeView ({ { ids::gridColumns, 2 } }, { child });
    // One reference serves all the steps, because a new layout moves the existing component and
    // does not replace it.
    auto& component = *childComponent (*frame, "child");
    ASSERT_EQ (component.getBounds(), Bounds (50, 0, 50, 50));

    // The steps add up, each keeping the settings before it. After gap 10 and padding 5 the inside
    // is 90 by 40, so a column is (90 - 10) / 2 = 40 wide and the second starts at 5 + 40 + 10 =
    // 55. With a first column of 30 the second starts at 45 and gets 90 - 30 - 10 = 50. The child
    // names no row and so takes the first, 10 high. At width 200 the ratio column grows to 190 -
    // 30 - 10 = 150.
    const struct
    {
        juce::Identifier property;
        juce::var value;
        Bounds bounds;
    } steps[] = {
        { ids::gridGap, 10, { 55, 0, 45, 50 } },
        { ids::gridPad, 5, { 55, 5, 40, 40 } },
        { ids::gridColumns, luaTable ({ 30, "2ratio" }), { 45, 5, 50, 40 } },
        { ids::gridRows, luaTable ({ 10, 20 }), { 45, 5, 50, 10 } },
        { ids::width, 200, { 45, 5, 150, 10 } },
    };

    for (const auto& step : steps)
    {
        // The new bounds are read right after this call with no messages pumped, so the layout has
        // to run inside the notification.
        view.setProperty (step.property, step.value, nullptr);
        EXPECT_EQ (component.getBounds(), step.bounds) << step.property.toString();
        EXPECT_EQ (nodeBounds (child), step.bounds) << step.property.toString();
    }
}

TEST_F (FrameTest, AChildsPlacementChangeLaysOutThatChildAlone)
{
    // Both nodes start in cells of their own, 50 wide, so a move of one does not depend on the
    // other.
    auto moving = frameNode ("moving", { { ids::gridColumn, 1 } });
    auto still = frameNode ("still", { { ids::gridColumn, 2 } });
    const auto frame = makeView ({ { ids::gridColumns, 2 } }, { moving, still });
    auto& movingComponent = *childComponent (*frame, "moving");
    auto& stillComponent = *childComponent (*frame, "still");

    // Where a full layout would not leave it.
    stillComponent.setBounds (1, 2, 3, 4);

    // Both children now ask for column 2. Sharing a cell is allowed, and the one that did not
    // change is not pushed aside.
    moving.setProperty (ids::gridColumn, 2, nullptr);
    EXPECT_EQ (movingComponent.getBounds(), Bounds (50, 0, 50, 50));
    // The offset is added to the cell's left edge: 50 + 7 = 57.
    moving.setProperty (ids::xOffsetInGridCell, 7, nullptr);
    EXPECT_EQ (movingComponent.getBounds(), Bounds (57, 0, 50, 50));
    // A width of 10 replaces the cell's 50, while the offset of 7 still applies and the height
    // still fills the cell.
    moving.setProperty (ids::widthInGridCell, 10, nullptr);
    EXPECT_EQ (movingComponent.getBounds(), Bounds (57, 0, 10, 50));
    EXPECT_EQ (stillComponent.getBounds(), Bounds (1, 2, 3, 4));

    // Without grid lines the child is no longer placed and keeps its bounds.
    moving.removeProperty (ids::gridColumn, nullptr);
    // A setting of the view itself lays out all placed children, so "still" loses the bounds set
    // by hand: the inside is 90 by 40, each column 45, and column 2 starts at 5 + 45 = 50.
    view.setProperty (ids::gridPad, 5, nullptr);
    EXPECT_EQ (movingComponent.getBounds(), Bounds (57, 0, 10, 50));
    EXPECT_EQ (stillComponent.getBounds(), Bounds (50, 5, 45, 40));
}

TEST_F (FrameTest, ChildrenStackByZIndex)
{
    auto a = frameNode ("a", { { ids::zIndex, 2 } });
    auto b = frameNode ("b", { { ids::zIndex, 0 } });
    auto c = frameNode ("c", { { ids::zIndex, 1 } });
    // The node order a, b, c differs from the zIndex order 0, 1, 2, so the expected b, c, a can
    // come from sorting alone.
    const auto frame = makeView ({}, { a, b, c });
    EXPECT_EQ (stacking (*frame), (Strings { "b", "c", "a" }));

    // Negative values are valid and go behind 0.
    a.setProperty (ids::zIndex, -1, nullptr);
    EXPECT_EQ (stacking (*frame), (Strings { "a", "b", "c" }));

    b.setProperty (ids::zIndex, 5, nullptr);
    EXPECT_EQ (stacking (*frame), (Strings { "a", "c", "b" }));

    // A new child goes behind the first child of the next higher zIndex.
    view.addChild (frameNode ("d", { { ids::zIndex, 1 } }), 0, nullptr);
    // "d" is the first node and ties with "c", yet it lies in front of it. For a child added later
    // the position among equals comes from the insertion rule and not from the node index.
    EXPECT_EQ (stacking (*frame), (Strings { "a", "c", "d", "b" }));
    // No child has a higher zIndex than 9, so this one goes to the very front although its node is
    // again the first.
    view.addChild (frameNode ("e", { { ids::zIndex, 9 } }), 0, nullptr);
    EXPECT_EQ (stacking (*frame), (Strings { "a", "c", "d", "b", "e" }));
}

TEST_F (FrameTest, EqualZIndexKeepsNodeOrder)
{
    // Enough children that an unstable sort would reorder equal ones.
    constexpr int count = 40;
    // One list for zIndex 0 and one for zIndex 1, each filled in node order.
    Strings expected[2];
    view = frameNode ("view");
    for (int i = 0; i < count; ++i)
    {
        const auto name = juce::String (i);
        // The value alternates: i = 0 gives 40 % 2 = 0 and i = 1 gives 39 % 2 = 1. Even names
        // therefore share zIndex 0 and odd names share 1, and the two groups are interleaved in
        // the node.
        view.addChild (frameNode (name, { { ids::zIndex, (count - i) % 2 } }), -1, nullptr);
        expected[(count - i) % 2].push_back (name.toStdString());
    }

    const auto frame = makeFrame (view);
    // The expected order is the whole group of zIndex 0 followed by the whole group of zIndex 1,
    // as a stable sort leaves them.
    auto order = expected[0];
    order.insert (order.end(), expected[1].begin(), expected[1].end());
    EXPECT_EQ (stacking (*frame), order);
}

TEST_F (FrameTest, ChildrenFollowTheirNodesLive)
{
    // One child exists from the start, so the one added later has to be matched to node index 1
    // and not to 0.
    const auto frame = makeView ({ { ids::gridColumns, 2 } }, { frameNode ("first") });

    view.addChild (frameNode ("placed", { { ids::gridColumn, 2 } }), -1, nullptr);
    auto* placed = childComponent (*frame, "placed");
    ASSERT_NE (placed, nullptr);
    EXPECT_EQ (placed->getBounds(), Bounds (50, 0, 50, 50));
    EXPECT_EQ (stacking (*frame), (Strings { "first", "placed" }));

    // A SafePointer turns null once its component is deleted, so it can tell a detached component
    // from a deleted one without touching freed memory.
    const juce::Component::SafePointer<juce::Component> removed (placed);
    // Takes out "placed". The component must leave its parent at once but live on, because the
    // removal may come from a callback of that very component.
    view.removeChild (1, nullptr);
    ASSERT_NE (removed, nullptr) << "deleted inside the notification";
    EXPECT_EQ (removed->getParentComponent(), nullptr);
    EXPECT_EQ (stacking (*frame), (Strings { "first" }));
    // The deletion waits for the message loop, so messages have to run before the pointer turns
    // null.
    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return removed == nullptr; }));

    // The entries still match their nodes after an erase.
    view.removeChild (0, nullptr);
    EXPECT_TRUE (stacking (*frame).empty());
}

TEST_F (FrameTest, ChildrenOfUnknownTypeGetNoComponent)
{
    // "Blob" is there when the Frame is made and "Gadget" arrives later, so both ways of creating
    // children meet an unknown type.
    const auto frame = makeView ({}, { test::widgetNode ("Blob", "blob"), frameNode ("known") });
    view.addChild (test::widgetNode ("Gadget", "gadget"), -1, nullptr);

    EXPECT_EQ (stacking (*frame), (Strings { "known" }));
    // One warning for each unknown node, in the order in which the Frame met them.
    EXPECT_EQ (test::warningTexts (log), (Strings { "Ignoring GUI element of unknown type: Blob",
                                                    "Ignoring GUI element of unknown type: Gadget" }));

    // Removing a node without a component leaves the others alone.
    view.removeChild (0, nullptr);
    // "Blob" was node 0 while "known" was node 1 and the sole component. Treating the node index
    // as a component index would have removed "known".
    EXPECT_EQ (stacking (*frame), (Strings { "known" }));
}

TEST_F (FrameTest, AccessibilityHandlerChildrenSetTheFramesAccessibility)
{
    // JUCE gives a component an accessibility handler only while it belongs to a native window.
    // The window is declared before the frame, so the frame is destroyed first.
    test::HeadlessWindow window;
    const auto frame = makeView ({}, { frameNode ("content") });
    window.addAndMakeVisible (*frame);
    ASSERT_NE (frame->getAccessibilityHandler(), nullptr);
    // Without an AccessibilityHandler node the frame has the role "ignored", but it still counts
    // as accessible.
    EXPECT_EQ (frame->getAccessibilityHandler()->getRole(), juce::AccessibilityRole::ignored);

    // This node describes the frame itself. It takes a place among the child nodes but gets no
    // component, so the stacking stays as it was.
    view.addChild (DataTree (ids::AccessibilityHandler, { { ids::role, "hidden" } }), -1, nullptr);
    EXPECT_EQ (stacking (*frame), (Strings { "content" }));
    EXPECT_FALSE (frame->isAccessible());
    EXPECT_EQ (frame->getAccessibilityHandler(), nullptr);

    // Node 1 is the AccessibilityHandler, behind "content". Taking it away undoes the "hidden"
    // role.
    view.removeChild (1, nullptr);
    EXPECT_TRUE (frame->isAccessible());
    ASSERT_NE (frame->getAccessibilityHandler(), nullptr);

    // The handler is made anew, so it reads the node that is there now.
    view.addChild (DataTree (ids::AccessibilityHandler, { { ids::role, "group" } }), -1, nullptr);
    EXPECT_TRUE (frame->isAccessible());
    ASSERT_NE (frame->getAccessibilityHandler(), nullptr);
    EXPECT_EQ (frame->getAccessibilityHandler()->getRole(), juce::AccessibilityRole::group);
}

TEST_F (FrameTest, ATransparentFrameLetsClicksThroughExceptOverAcceptingChildren)
{
    const struct
    {
        const char* name;
        // An empty value stands for no background colour.
        juce::var background;
        juce::Point<int> point;
        // The ID of the component expected under the point, or null when the click should pass
        // through the view.
        const char* hit;
    } cases[] = {
        { "accepting child", {}, { 10, 10 }, "accepting" },
        { "refusing child", {}, { 60, 10 }, nullptr },
        { "hidden child", {}, { 10, 40 }, nullptr },
        { "nothing there", {}, { 60, 40 }, nullptr },
        { "faint background", 0x01000000, { 60, 40 }, "view" },
        { "faint background under a refusing child", 0x01000000, { 60, 10 }, "view" },
        { "faint background under an accepting child", 0x01000000, { 10, 10 }, "accepting" },
    };

    // The view has four areas: the accepting child at the top left, the refusing one at the top
    // right, the hidden one at the bottom left and nothing at the bottom right. The point 60, 10
    // lies in the refusing child and 60, 40 in the empty area. An alpha of 1 out of 255 is enough
    // for the view to take the clicks its children leave.
    for (const auto& c : cases)
    {
        const auto frame = makeView (
            { { ids::hitTestMode, "natural" }, { ids::backgroundColor, c.background } },
            { frameNode ("accepting", { { ids::width, 50 }, { ids::height, 30 }, { ids::hitTestMode, "all" } }),
              frameNode ("refusing",
                         { { ids::x, 50 }, { ids::width, 50 }, { ids::height, 30 }, { ids::hitTestMode, "none" } }),
              frameNode ("hidden", { { ids::y, 30 },
                                     { ids::width, 50 },
                                     { ids::height, 20 },
                                     { ids::hitTestMode, "all" },
                                     { ids::visible, false } }) });

        // Gives the innermost component that accepts the point. When a child refuses it, the
        // view's own hit test decides.
        const auto* hit = frame->getComponentAt (c.point);
        // A miss and a null expectation both become an empty string, so they compare equal without
        // a branch of their own.
        EXPECT_EQ (hit == nullptr ? juce::String() : hit->getComponentID(), juce::String (c.hit)) << c.name;
    }
}

TEST_F (FrameTest, BackgroundColourMakesTheFrameOpaqueOnlyWhenFullyCovering)
{
    // The colour is cast because 0xff102030 does not fit a signed 32-bit int and juce::var has no
    // constructor for unsigned values.
    const auto frame = makeView ({ { ids::backgroundColor, static_cast<juce::int64> (0xff102030) } });
    EXPECT_TRUE (frame->isOpaque());

    // An alpha of 0xfe is one step below full, so something behind the frame may show through and
    // it may no longer claim to be opaque.
    view.setProperty (ids::backgroundColor, static_cast<juce::int64> (0xfe102030), nullptr);
    EXPECT_FALSE (frame->isOpaque());

    // The snapshot shows that the colour is drawn with its own alpha and is not rounded up to a
    // solid one; 50, 25 is the middle of the view.
    const auto picture = frame->createComponentSnapshot (frame->getLocalBounds());
    EXPECT_EQ (picture.getPixelAt (50, 25).getARGB(), 0xfe102030);
}
// Frames whose background image comes from a folder: "half.png" is 100 by 50,
// opaque on its left half and transparent on its right.
class FrameBackgroundImage : public ::testing::Test
{
protected:
    // Writes the picture before a test body makes a Frame that asks for it. The members exist by
    // then, so the folder can be used.
    FrameBackgroundImage()
    {
        // The last argument clears the image to transparent, so filling the left 50 columns leaves
        // the right half with alpha 0.
        juce::Image picture (juce::Image::ARGB, 100, 50, true);
        picture.clear ({ 0, 0, 50, 50 }, juce::Colours::orange);
        // The stream is closed when the constructor returns, which writes out what it still
        // buffers before a Frame reads the file.
        juce::FileOutputStream out (files.folder / "half.png");
        juce::PNGImageFormat().writeImageToStream (picture, out);
    }

    // There is no default size here, unlike in FrameTest, so each test gives width and height
    // itself.
    std::unique_ptr<Frame> makeView (Properties properties)
    {
        view = frameNode ("view", properties);
        return std::make_unique<Frame> (view, files.resources, connector, deleter);
    }

    // Waits until no image request is pending and then pumps 50 ms more, so that messages still
    // queued can arrive. The result says whether the requests ended, and a test should stop when
    // it is false.
    bool settle()
    {
        const auto done = test::pumpMessagesUntil ([&] { return files.resources.getNumPendingImageRequests() == 0; });
        test::pumpMessagesFor (std::chrono::milliseconds (50));
        return done;
    }

    test::ImageFolderResources files;
    test::UnconnectedCallbackConnector connector;
    AsyncDeleter<juce::Component> deleter;
    DataTree view;
};

TEST_F (FrameBackgroundImage, IsDrawnStretchedAndDecidesTheNaturalHitTestByItsAlpha)
{
    // At 200 by 100 the picture is drawn at twice its size. The point x = 50 falls on picture
    // column 25, which is opaque, and x = 150 on column 75, which is transparent.
    const auto frame = makeView ({ { ids::width, 200 },
                                   { ids::height, 100 },
                                   { ids::hitTestMode, "natural" },
                                   { ids::backgroundImage, "half.png" } });
    ASSERT_TRUE (settle());

    EXPECT_EQ (frame->getComponentAt (50, 50), frame.get());
    // The natural hit test refuses a point where the picture is transparent, although it lies
    // inside the frame's bounds.
    EXPECT_EQ (frame->getComponentAt (150, 50), nullptr);
    const auto picture = frame->createComponentSnapshot (frame->getLocalBounds());
    EXPECT_EQ (picture.getPixelAt (50, 50), juce::Colours::orange);
    EXPECT_EQ (picture.getPixelAt (150, 50).getAlpha(), 0);

    // The same point that was hit above is tried again without pumping messages, so the old
    // picture has to stop counting at once.
    view.setProperty (ids::backgroundImage, "", nullptr);
    EXPECT_EQ (frame->getComponentAt (50, 50), nullptr);
}

TEST_F (FrameBackgroundImage, IsRequestedAgainForANewSize)
{
    const auto frame = makeView ({ { ids::width, 100 }, { ids::height, 50 }, { ids::backgroundImage, "half.png" } });
    ASSERT_TRUE (settle());
    EXPECT_EQ (frame->getBackgroundImage().image.getWidth(), 100);

    // The file is 100 wide, so an image of width 120 afterwards shows that a new one was requested
    // for the new size and the first was not kept.
    view.setProperty (ids::width, 120, nullptr);
    ASSERT_TRUE (settle());
    EXPECT_EQ (frame->getBackgroundImage().image.getWidth(), 120);
    EXPECT_EQ (frame->getBackgroundImage().width, 120);
}

// A view built by a script, its Frame connected to the Lua objects.
class FrameWithLua : public test::LuaRuntimeFixture
{
protected:
    // The order matters: the script creates the nodes, the connector needs the runtime, and the
    // Frame needs both. The button's callback removes the button itself when it hears "mouseDown",
    // and bounds() joins an object's four numbers into one string that a test can compare.
    void SetUp() override
    {
        const auto tree = load (R"(
            local ui = require ("tolvin.ui")
            app.view = ui.Frame {
                width = 100, height = 50, gridColumns = 2,
                placed = ui.Frame { gridColumn = 2 },
                button = ui.Frame { x = 1, y = 2, width = 10, height = 10, hitTestMode = "all" },
            }
            function app.view.button.broadcastChange (self, name)
                if name == "mouseDown" then app.view.button = nil end
            end
            function bounds (object)
                return table.concat ({ object.x, object.y, object.width, object.height }, " ")
            end)");
        // A fatal failure in SetUp keeps the test body from running, so the tests may rely on the
        // view and the Frame.
        ASSERT_TRUE (tree.isValid());
        view = childNamed (tree, "view");
        // Messages from loading the script are dropped, so the check below concerns the connector
        // and the Frame alone.
        log.clear();
        connector.emplace (*runtime);
        frame = std::make_unique<Frame> (view, resources.resources, *connector, deleter);
        // The message after << is evaluated on failure alone, so front() is not called on an empty
        // list.
        ASSERT_TRUE (log.texts().empty()) << log.texts().front();
    }

    test::ProjectResourcesFixture resources;
    // Optional because it is constructed from the runtime in SetUp and not together with the
    // fixture.
    std::optional<LuaCallbackConnectorImpl> connector;
    AsyncDeleter<juce::Component> deleter;
    DataTree view;
    // The last member is destroyed first, while the connector, the deleter and the resources it
    // was given still exist.
    std::unique_ptr<Frame> frame;
};

TEST_F (FrameWithLua, AScriptSeesTheBoundsItsGridGave)
{
    // The script gave "placed" no bounds of its own. The values come from the second of two
    // columns, 100 / 2 = 50 wide, and reach Lua through the node.
    EXPECT_EQ (value<std::string> ("bounds (app.view.placed)"), "50 0 50 50");
    EXPECT_EQ (value<std::string> ("bounds (app.view.button)"), "1 2 10 10");

    // The change travels the other way too: the script writes the property, the Frame lays the
    // child out, and the new bounds can be read on both sides.
    eval ("app.view.placed.gridColumn = 1");
    EXPECT_EQ (value<std::string> ("bounds (app.view.placed)"), "0 0 50 50");
    EXPECT_EQ (childComponent (*frame, "placed")->getBounds(), Bounds (0, 0, 50, 50));
}

TEST_F (FrameWithLua, AChildRemovedByItsOwnCallbackIsDeletedLater)
{
    const juce::Component::SafePointer<juce::Component> button (childComponent (*frame, "button"));
    ASSERT_NE (button, nullptr);

    // Calling the handler directly runs the Lua callback inside mouseDown. The button's node is
    // therefore removed while its component is still on the call stack.
    button->mouseDown (test::mouseEvent (*button, { 5.0f, 5.0f }));
    EXPECT_EQ (view.getNumChildren(), 1);
    // The component must outlast the call it is in; it is detached at once and deleted by a later
    // message.
    ASSERT_NE (button, nullptr) << "deleted inside its own callback";
    EXPECT_EQ (button->getParentComponent(), nullptr);
    EXPECT_EQ (stacking (*frame), (Strings { "placed" }));
    EXPECT_TRUE (log.texts().empty());

    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return button == nullptr; }));
}
TEST_F (FrameWithLua, AScriptMayAddChildrenWhileTheyAreLaidOut)
{
    // Told of its new width by the layout, the placed child adds a sibling,
    // which is laid out at once, and brings the button to the front.
    eval (R"(
        app.view.button.gridColumn = 1
        app.view.button.xOffsetInGridCell = 3
        function app.view.placed.broadcastChange (self, name)
            if name == "width" and app.view.extra == nil then
                app.view.extra = require ("tolvin.ui").Frame { gridColumn = 1 }
                app.view.button.zIndex = 1
            end
        end)");
    // Clears what the setup logged, so the last check covers the layout alone.
    log.clear();

    // Padding of 5 makes the inside 90 by 40 and each column 45, so the placed child's width
    // changes from 50 to 45 and its callback runs during the layout. Column 1 starts at 5, which
    // gives the new sibling x = 5 and the button 5 + 3 = 8. Column 2 starts at 50.
    eval ("app.view.gridPad = 5");
    EXPECT_EQ (value<std::string> ("bounds (app.view.placed)"), "50 5 45 40");
    EXPECT_EQ (value<std::string> ("bounds (app.view.button)"), "8 5 45 40");
    ASSERT_NE (childComponent (*frame, "extra"), nullptr);
    EXPECT_EQ (childComponent (*frame, "extra")->getBounds(), Bounds (5, 5, 45, 40));
    // The number of children and the front one are checked, while the order of the other two is
    // left open.
    EXPECT_EQ (stacking (*frame).size(), 3u);
    EXPECT_EQ (stacking (*frame).back(), "button");
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (FrameWithLua, AScriptMayRemoveChildrenWhileTheyAreLaidOut)
{
    // Told of its new width by the layout, the placed child removes the button,
    // whose offset the same pass has yet to apply, and shifts itself.
    eval (R"(
        app.view.button.gridColumn = 1
        app.view.button.xOffsetInGridCell = 3
        app.view.placed.yOffsetInGridCell = 2
        function app.view.placed.broadcastChange (self, name)
            if name == "width" and app.view.button ~= nil then
                app.view.button = nil
            end
        end)");
    // Taken before the layout, since the button can no longer be found by name once its node is
    // gone.
    const juce::Component::SafePointer<juce::Component> button (childComponent (*frame, "button"));
    ASSERT_NE (button, nullptr);
    log.clear();

    eval ("app.view.gridPad = 5");
    // The child's own offset is applied although its callback removed a sibling in between: y is 5
    // + 2 = 7.
    EXPECT_EQ (value<std::string> ("bounds (app.view.placed)"), "50 7 45 40");
    EXPECT_EQ (stacking (*frame), (Strings { "placed" }));
    EXPECT_TRUE (log.texts().empty());
    // Removal during a layout also defers the deletion to the message loop.
    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return button == nullptr; }));
}
} // namespace
