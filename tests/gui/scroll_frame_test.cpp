/*
 * Checks the scroll frame, which shows one content child in a view and keeps the scroll position
 * in its node. Most tests build a frame from a node through makeFrame, then change the node, the
 * content or the view and compare the sides. Node changes act at once, while images and the
 * deletion of replaced content need the message loop to be pumped first. Further fixtures supply
 * scroll-bar images from files and a frame inside a view built by a script, where position changes
 * have to travel both ways.
 */
#include "foundation/identifiers.h"
#include "gui/frame.h"
#include "gui/scroll_frame.h"
#include "scripting/lua_callback_connector.h"
#include "tests/gui/image_folder_resources.h"
#include "tests/gui/lua_warnings.h"
#include "tests/gui/widget_node.h"
#include "tests/support/gui/mouse_event.h"
#include "tests/support/message_thread.h"
#include "tests/support/project_resources_fixture.h"
#include "tests/support/scripting/lua_runtime_fixture.h"
#include "tests/support/scripting/unconnected_callback_connector.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace
{
using namespace tolvin;
using Properties = test::NodeProperties;
using Strings = std::vector<std::string>;
using Size = juce::Point<int>;

DataTree content (const juce::String& name, int width, int height)
{
    return test::widgetNode (ids::Frame, name, { { ids::width, width }, { ids::height, height } });
}

// A missing component gives (-1, -1), so it cannot be mistaken for content of size 0 by 0.
Size sizeOf (const juce::Component* component)
{
    return component == nullptr ? Size (-1, -1) : Size (component->getWidth(), component->getHeight());
}

// A colour as the node holds it.
juce::var argb (juce::uint32 colour)
{
    // Widened to 64 bits so that a colour such as 0xff204060 stays positive.
    return static_cast<juce::int64> (colour);
}

// Gives only the numbers and does not tell whether the properties exist; a test that cares has to
// ask hasProperty as well.
Size nodePosition (const DataTree& tree)
{
    return { tree.getProperty (ids::scrollPositionX), tree.getProperty (ids::scrollPositionY) };
}

// The scroll frame "scroll" of 200 by 100, with the resources given by the fixture.
template <typename Resources>
class ScrollFrameFixture : public ::testing::Test
{
protected:
    // Starts a new node each time and points frameNode at it, so a later call leaves an earlier
    // frame with its own node. The given properties are set after the size and may replace it.
    // Children are added before the frame is constructed, so they are content from the start and
    // not live additions.
    std::unique_ptr<ScrollFrame> makeFrame (Properties properties, std::initializer_list<DataTree> children = {})
    {
        frameNode = test::widgetNode (ids::ScrollFrame, "scroll", { { ids::width, 200 }, { ids::height, 100 } });
        for (const auto& property : properties)
            frameNode.setProperty (property.name, property.value, nullptr);
        for (const auto& child : children)
            frameNode.addChild (child, -1, nullptr);
        return std::make_unique<ScrollFrame> (frameNode, resources.resources, connector, deleter);
    }

    // Declared first, so it is listening before the other members are built and until they are
    // gone.
    test::LuaLogCapture log;
    Resources resources;
    test::UnconnectedCallbackConnector connector;
    // Takes content that the frame no longer shows and deletes it later, from the message loop.
    // The frame is built with references to these members, and each test holds it as a local, so
    // it goes before them.
    AsyncDeleter<juce::Component> deleter;
    DataTree frameNode;
};

using ScrollFrameTest = ScrollFrameFixture<test::ProjectResourcesFixture>;

TEST_F (ScrollFrameTest, ContentTakesItsNodesSizeOrFitsTheFrame)
{
    // The bars are 12 thick unless set, so a fitted side is 200 - 12 = 188 or 100 - 12 = 88, and
    // with a thickness of 20 the width is 180. The space is taken off even when no bar shows, as
    // "fit both ways" has it. A bar is visible only where the content is larger than the view in
    // that direction.
    const struct
    {
        const char* name;
        Properties frame;
        Size content;
        Size expected;
        bool verticalBar, horizontalBar;
    } cases[] = {
        { "smaller than the view", {}, { 150, 80 }, { 150, 80 }, false, false },
        { "bigger than the view", {}, { 400, 300 }, { 400, 300 }, true, true },
        { "taller only", {}, { 150, 300 }, { 150, 300 }, true, false },
        { "fit to the width less the bar", { { ids::fitChildWidth, true } }, { 400, 300 }, { 188, 300 }, true, false },
        { "fit to the height less the bar", { { ids::fitChildHeight, true } }, { 400, 30 }, { 400, 88 }, false, true },
        { "fit both ways",
          { { ids::fitChildWidth, true }, { ids::fitChildHeight, true } },
          { 10, 10 },
          { 188, 88 },
          false,
          false },
        { "fit with a thicker bar",
          { { ids::fitChildWidth, true }, { ids::scrollBarWidth, 20 } },
          { 10, 300 },
          { 180, 300 },
          true,
          false },
    };

    for (const auto& c : cases)
    {
        const auto frame = makeFrame (c.frame, { content ("content", c.content.x, c.content.y) });
        EXPECT_EQ (sizeOf (frame->getContent()), c.expected) << c.name;
        EXPECT_EQ (frame->getViewedComponent(), frame->getContent()) << c.name;
        EXPECT_EQ (frame->getVerticalScrollBar().isVisible(), c.verticalBar) << c.name;
        EXPECT_EQ (frame->getHorizontalScrollBar().isVisible(), c.horizontalBar) << c.name;
    }

    // Content without a size in its node is still created, at 0 by 0.
    const auto sizeless = makeFrame ({}, { test::widgetNode (ids::Frame, "content") });
    EXPECT_EQ (sizeOf (sizeless->getContent()), Size (0, 0));
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (ScrollFrameTest, FitFollowsTheFlagsTheFramesSizeAndTheContentsNode)
{
    // The handle is kept so that the node can be changed after the frame has built its content
    // from it.
    auto child = content ("content", 50, 300);
    const auto frame = makeFrame ({}, { child });

    frameNode.setProperty (ids::fitChildWidth, true, nullptr);
    EXPECT_EQ (sizeOf (frame->getContent()), Size (188, 300));

    // 300 less the bar of 12 is 288; the content has to follow the frame without a change to its
    // own node.
    frameNode.setProperty (ids::width, 300, nullptr);
    EXPECT_EQ (sizeOf (frame->getContent()), Size (288, 300)) << "the frame resized";

    // While the width is fitted, the 20 written here is not applied, but the node remembers it.
    child.setProperty (ids::width, 20, nullptr);
    child.setProperty (ids::height, 40, nullptr);
    EXPECT_EQ (sizeOf (frame->getContent()), Size (288, 40)) << "only the height of the node counts";

    // The thinner bar leaves 300 - 8 = 292.
    frameNode.setProperty (ids::scrollBarWidth, 8, nullptr);
    EXPECT_EQ (frame->getScrollBarThickness(), 8);
    EXPECT_EQ (sizeOf (frame->getContent()), Size (292, 40)) << "a new thickness fits again";

    // Without the fit the node's own width counts again, which is the 20 written earlier.
    frameNode.setProperty (ids::fitChildWidth, false, nullptr);
    EXPECT_EQ (sizeOf (frame->getContent()), Size (20, 40));
}

TEST_F (ScrollFrameTest, AScriptsPositionScrollsTheView)
{
    // Content 400 by 300 in a view of 188 by 88 between the bars: the view ends at 212, 212.
    const struct
    {
        const char* name;
        juce::Identifier property;
        int value;
        Size view;
        Size node;
    } cases[] = {
        { "down", ids::scrollPositionY, 50, { 0, 50 }, { 0, 50 } },
        { "right", ids::scrollPositionX, 30, { 30, 0 }, { 30, 0 } },
        { "beyond the end stops there, the node keeps what was written",
          ids::scrollPositionY,
          10000,
          { 0, 212 },
          { 0, 10000 } },
        { "before the start", ids::scrollPositionX, -20, { 0, 0 }, { -20, 0 } },
    };

    // The write comes after construction here. The view stops at its end but leaves the node
    // alone: 10000 stays although the view is at 212. Writing the limit back would change a value
    // the script has just set.
    for (const auto& c : cases)
    {
        const auto frame = makeFrame ({}, { content ("content", 400, 300) });
        frameNode.setProperty (c.property, c.value, nullptr);
        EXPECT_EQ (frame->getViewPosition(), c.view) << c.name;
        EXPECT_EQ (nodePosition (frameNode), c.node) << c.name;
    }

    // Each coordinate scrolls on its own: a write of one keeps the view's other one.
    const auto frame = makeFrame ({}, { content ("content", 400, 300) });
    // If a write of x also applied a stale y, the 40 would be lost here.
    frameNode.setProperty (ids::scrollPositionY, 40, nullptr);
    frameNode.setProperty (ids::scrollPositionX, 70, nullptr);
    EXPECT_EQ (frame->getViewPosition(), Size (70, 40));
}

TEST_F (ScrollFrameTest, ThePositionAtConstructionIsAppliedAndCompleted)
{
    // Unlike a later write, a position present at construction is corrected in the node: 500
    // becomes 212, the end of the view. A coordinate that is not given is added as 0, so both can
    // be read from then on.
    const struct
    {
        const char* name;
        Properties frame;
        Size view;
        Size node;
    } cases[] = {
        { "none: the node gets the origin", {}, { 0, 0 }, { 0, 0 } },
        { "kept while the view is set up", { { ids::scrollPositionY, 50 } }, { 0, 50 }, { 0, 50 } },
        { "beyond the end: where the view ends", { { ids::scrollPositionX, 500 } }, { 212, 0 }, { 212, 0 } },
    };

    for (const auto& c : cases)
    {
        // Setting up the content passes through layouts in which the view is at the origin; the 50
        // in the node must survive them.
        const auto frame = makeFrame (c.frame, { content ("content", 400, 300) });
        EXPECT_EQ (frame->getViewPosition(), c.view) << c.name;
        EXPECT_TRUE (frameNode.hasProperty (ids::scrollPositionX) && frameNode.hasProperty (ids::scrollPositionY))
            << c.name;
        EXPECT_EQ (nodePosition (frameNode), c.node) << c.name;
    }
}

TEST_F (ScrollFrameTest, TheUsersScrollingIsWrittenIntoTheNode)
{
    // A negative deltaY scrolls down. How far a wheel step goes is up to the view, so the checks
    // compare node and view instead of expecting a number.
    const auto byWheel = [] (ScrollFrame& frame)
    {
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = -0.5f;
        frame.mouseWheelMove (test::mouseEvent (frame, { 50.0f, 50.0f }), wheel);
    };
    // The synchronous notification moves the view before the call returns; an asynchronous one
    // would need the message loop before the checks.
    const auto byVerticalBar = [] (ScrollFrame& frame)
    { frame.getVerticalScrollBar().setCurrentRangeStart (40.0, juce::sendNotificationSync); };
    const auto byHorizontalBar = [] (ScrollFrame& frame)
    { frame.getHorizontalScrollBar().setCurrentRangeStart (25.0, juce::sendNotificationSync); };

    const struct
    {
        const char* name;
        // A plain function pointer is enough, since the lambdas capture nothing.
        void (*scroll) (ScrollFrame&);
    } cases[] = { { "wheel", byWheel }, { "vertical bar", byVerticalBar }, { "horizontal bar", byHorizontalBar } };

    for (const auto& c : cases)
    {
        const auto frame = makeFrame ({}, { content ("content", 400, 300) });
        c.scroll (*frame);
        // Without this check, a scroll that did nothing would pass the next one, with both sides
        // still at the origin.
        EXPECT_NE (frame->getViewPosition(), Size (0, 0)) << c.name;
        EXPECT_EQ (nodePosition (frameNode), frame->getViewPosition()) << c.name;
    }

    // The content shrinking moves the view back inside it, and the node with it.
    auto child = content ("content", 400, 300);
    const auto frame = makeFrame ({ { ids::scrollPositionY, 200 } }, { child });
    // At a height of 150 the view of 88 can start no lower than 150 - 88 = 62, so the 200 has to
    // come down to that. The horizontal bar stays, as the content is still 400 wide.
    child.setProperty (ids::height, 150, nullptr);
    EXPECT_EQ (frame->getViewPosition(), Size (0, 62));
    EXPECT_EQ (nodePosition (frameNode), Size (0, 62));
}

TEST_F (ScrollFrameTest, GoingAwayWritesNothingIntoTheNode)
{
    // Without a thickness of its own the view lays itself out again when its look-and-feel goes.
    auto frame = makeFrame ({ { ids::scrollBarWidth, 0 }, { ids::scrollPositionY, 50 } }, { content ("c", 400, 300) });
    // Makes sure the position was there to be lost before the frame goes.
    ASSERT_EQ (nodePosition (frameNode), Size (0, 50));
    // frameNode outlives the frame, so a position written during its destruction would show in the
    // next check.
    frame.reset();
    EXPECT_EQ (nodePosition (frameNode), Size (0, 50));
}

TEST_F (ScrollFrameTest, OnlyTheFirstContentChildIsShownAndTheOthersAreReportedOnce)
{
    // Placed first to show that content is chosen by kind and not by index. The handler is neither
    // shown nor listed among the ignored children.
    const DataTree handler (ids::AccessibilityHandler, { { ids::role, "group" } });
    const auto frame = makeFrame ({}, { handler, content ("first", 10, 10), content ("second", 10, 10),
                                        test::widgetNode (ids::TextField, "third") });

    ASSERT_NE (frame->getContent(), nullptr);
    EXPECT_EQ (frame->getContent()->getComponentID(), "first");
    // The ignored children share one message, each with its type and name.
    EXPECT_EQ (test::warningTexts (log),
               (Strings { "'ScrollFrame' should have only one child. \nIgnoring: Frame second, TextField third." }));
}

TEST_F (ScrollFrameTest, GridPropertiesOnTheContentAreReported)
{
    // One grid property is there at construction and another is written live, and each gives the
    // same warning. The log is compared whole, so the write of zIndex must add none.
    auto child = test::widgetNode (ids::Frame, "content", { { ids::gridRow, 1 } });
    const auto frame = makeFrame ({}, { child });
    child.setProperty (ids::gridColumn, 2, nullptr);
    child.setProperty (ids::zIndex, 2, nullptr);

    const std::string warning = "Grid properties will be ignored on child of 'ScrollFrame': scroll.content";
    EXPECT_EQ (test::warningTexts (log), (Strings { warning, warning }));
}

TEST_F (ScrollFrameTest, ContentIsReplacedLive)
{
    const auto first = content ("first", 400, 300);
    const auto frame = makeFrame ({ { ids::scrollPositionY, 50 } }, { first });
    // Turns null when the widget is deleted, which lets the test see when that happens.
    const juce::Component::SafePointer<juce::Component> firstWidget (frame->getContent());

    // The view lets go of its content at once, and the position of 50 falls back to the origin in
    // the node too.
    frameNode.removeChild (frameNode.indexOf (first), nullptr);
    EXPECT_EQ (frame->getContent(), nullptr);
    EXPECT_EQ (frame->getViewedComponent(), nullptr);
    EXPECT_EQ (nodePosition (frameNode), Size (0, 0)) << "an empty view is at the origin";
    // Deletion has to wait, because the notification that removes the node may have come from the
    // widget's own code, which would then return into a deleted object.
    ASSERT_NE (firstWidget, nullptr) << "deleted inside the notification";
    EXPECT_EQ (firstWidget->getParentComponent(), nullptr);
    // The deferred deletion runs only once messages are handled.
    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return firstWidget == nullptr; }));

    frameNode.addChild (content ("second", 100, 500), -1, nullptr);
    ASSERT_NE (frame->getContent(), nullptr);
    EXPECT_EQ (frame->getContent()->getComponentID(), "second");
    EXPECT_EQ (frame->getViewedComponent(), frame->getContent());
    EXPECT_EQ (sizeOf (frame->getContent()), Size (100, 500));
    EXPECT_TRUE (log.texts().empty());

    auto* second = frame->getContent();
    // Shown content keeps its place: a later child is reported and left out, and the pointer to
    // the second stays the same. The accessibility handler adds no report.
    frameNode.addChild (content ("third", 10, 10), -1, nullptr);
    frameNode.addChild (DataTree (ids::AccessibilityHandler, { { ids::role, "group" } }), -1, nullptr);
    EXPECT_EQ (frame->getContent(), second);
    EXPECT_EQ (test::warningTexts (log),
               (Strings { "'ScrollFrame' should have only one child. \nIgnoring: Frame third." }));

    log.clear();
    // The children are now second, third and the handler, so index 1 is the ignored third.
    frameNode.removeChild (1, nullptr);
    EXPECT_EQ (frame->getContent(), second) << "an ignored child going changes nothing";
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (ScrollFrameTest, PaintsItsBackgroundAndTakesTheWholeArea)
{
    // The content is only 20 by 20, so (150, 80) shows the frame's own background, and a hit there
    // is the frame's and not the content's.
    const auto frame = makeFrame ({ { ids::backgroundColor, argb (0xff204060) }, { ids::hitTestMode, "natural" } },
                                  { content ("c", 20, 20) });
    const auto picture = frame->createComponentSnapshot (frame->getLocalBounds());
    EXPECT_EQ (picture.getPixelAt (150, 80), juce::Colour (0xff204060u));
    EXPECT_TRUE (frame->hitTest (150, 80));

    // The new colour must be painted without the frame being built again.
    frameNode.setProperty (ids::backgroundColor, argb (0xff00ff00), nullptr);
    EXPECT_EQ (frame->createComponentSnapshot (frame->getLocalBounds()).getPixelAt (150, 80),
               juce::Colour (0xff00ff00u));
}

TEST_F (ScrollFrameTest, ScrollBarStyleReachesTheLookAndFeel)
{
    const auto frame = makeFrame ({ { ids::scrollBarColor, argb (0xff102030) }, { ids::scrollBarCornerRadius, 2.5 } });
    // The reference is kept over the later writes, so they have to update this object and not
    // replace it.
    const auto& lookAndFeel = frame->getScrollBarLookAndFeel();
    EXPECT_EQ (&frame->getLookAndFeel(), &lookAndFeel);
    EXPECT_EQ (lookAndFeel.findColour (juce::ScrollBar::thumbColourId), juce::Colour (0xff102030u));
    // Neither the track colour nor the thickness is set, so these are the defaults.
    EXPECT_EQ (lookAndFeel.findColour (juce::ScrollBar::trackColourId), juce::Colour (0x33ffffffu));
    EXPECT_EQ (lookAndFeel.cornerRadius, 2.5);
    EXPECT_EQ (frame->getScrollBarThickness(), 12);

    frameNode.setProperty (ids::scrollBarColor, argb (0xffa0b0c0), nullptr);
    frameNode.setProperty (ids::scrollBarCornerRadius, 6, nullptr);
    EXPECT_EQ (lookAndFeel.findColour (juce::ScrollBar::thumbColourId), juce::Colour (0xffa0b0c0u));
    EXPECT_EQ (lookAndFeel.cornerRadius, 6.0);
}

// Scroll-bar images from a folder of PNG files, found by resource path.
class ScrollFrameImages : public ScrollFrameFixture<test::ImageFolderResources>
{
protected:
    // The sideways pair has the same frames laid out in a row: 120 / 6 = 20 wide for the cap and
    // 96 / 6 = 16 for the middle.
    void SetUp() override
    {
        // Six frames each: the cap 20 wide, the middle 16; laid sideways, 20 and 16 high.
        resources.addPng ("cap.png", 20, 120);
        resources.addPng ("middle.png", 16, 96);
        resources.addPng ("capSideways.png", 120, 20);
        resources.addPng ("middleSideways.png", 96, 16);
    }

    // Each image takes two loads, the second asked for when the first arrives.
    bool settle()
    {
        bool done = true;
        for (int load = 0; load < 2; ++load)
        {
            // The pump stands before "&& done" so that it runs in both rounds; the other way
            // round, a failed first round would skip the second.
            done =
                test::pumpMessagesUntil ([&] { return resources.resources.getNumPendingImageRequests() == 0; }) && done;
            // Gives the arrival of the first load time to ask for the second. Without the pause,
            // the count of pending requests could be 0 between the two.
            test::pumpMessagesFor (std::chrono::milliseconds (50));
        }
        return done;
    }
};

TEST_F (ScrollFrameImages, BothImagesGiveTheThicknessUnlessTheNodeHasOne)
{
    // With both images the smaller measure across the bar counts, min (20, 16) = 16, unless the
    // node has a width of its own. A single image is not used at all: the flat style with its
    // thickness of 12 stays, and the warning names the missing partner.
    const struct
    {
        const char* name;
        Properties frame;
        bool images;
        int thickness;
        Strings warnings;
    } cases[] = {
        { "both, vertical: the narrower",
          { { ids::scrollBarCapImage, "cap.png" }, { ids::scrollBarMiddleImage, "middle.png" } },
          true,
          16,
          {} },
        { "both, horizontal: the lower",
          { { ids::scrollBarCapImage, "capSideways.png" },
            { ids::scrollBarMiddleImage, "middleSideways.png" },
            { ids::spriteOrientation, "horizontal" } },
          true,
          16,
          {} },
        { "both, with the node's width",
          { { ids::scrollBarCapImage, "cap.png" },
            { ids::scrollBarMiddleImage, "middle.png" },
            { ids::scrollBarWidth, 12 } },
          true,
          12,
          {} },
        { "only the cap",
          { { ids::scrollBarCapImage, "cap.png" } },
          false,
          12,
          { "Scroll bar middle image is missing, falling back to default style." } },
        { "only the middle",
          { { ids::scrollBarMiddleImage, "middle.png" } },
          false,
          12,
          { "Scroll bar end image is missing, falling back to default style." } },
    };

    for (const auto& c : cases)
    {
        log.clear();
        const auto frame = makeFrame (c.frame, { content ("content", 100, 300) });
        // Until the loads have finished, the look-and-feel has no images and the thickness is not
        // final.
        ASSERT_TRUE (settle()) << c.name;
        EXPECT_EQ (frame->getScrollBarLookAndFeel().hasImages(), c.images) << c.name;
        EXPECT_EQ (frame->getScrollBarThickness(), c.thickness) << c.name;
        EXPECT_EQ (test::warningTexts (log), c.warnings) << c.name;
    }
}

TEST_F (ScrollFrameImages, AreResourcesSoAFileOutsideTheirFoldersIsNotRead)
{
    // The same picture as a file of its own, outside the resources' folder.
    const test::TempFolder elsewhere;
    // The copy exists and has the same contents, so a refusal can only come from where it lies.
    ASSERT_TRUE ((resources.folder / "cap.png").copyFileTo (elsewhere / "cap.png"));
    const auto outside = (elsewhere / "cap.png").getFullPathName();

    // The middle image is a proper resource and loads, so the cap alone is what keeps the images
    // from being used.
    const auto frame = makeFrame ({ { ids::scrollBarCapImage, outside }, { ids::scrollBarMiddleImage, "middle.png" } },
                                  { content ("content", 100, 300) });
    ASSERT_TRUE (settle());
    EXPECT_FALSE (frame->getScrollBarLookAndFeel().hasImages());
    EXPECT_EQ (frame->getScrollBarThickness(), 12);

    // Failed loads are reported together, a little later.
    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return log.contains ("could not be accessed"); }));
    EXPECT_EQ (test::warningTexts (log), (Strings { "Scroll bar end image is missing, falling back to default style.",
                                                    "[not a warning] Image '" + outside.toStdString()
                                                        + "' could not be accessed: Operation not permitted" }));
}

TEST_F (ScrollFrameImages, AreLoadedAtTheirStoredSizeAndReloadedWhenTheyChange)
{
    // The content's own width is 0, so whatever width it has comes from the fit.
    const auto frame =
        makeFrame ({ { ids::fitChildWidth, true }, { ids::scrollBarCapImage, "cap.png" } }, { content ("c", 0, 300) });
    ASSERT_TRUE (settle());
    EXPECT_FALSE (frame->getScrollBarLookAndFeel().hasImages());

    // The second image completes the pair, and this live change has to start the load.
    frameNode.setProperty (ids::scrollBarMiddleImage, "middle.png", nullptr);
    ASSERT_TRUE (settle());
    const auto& lookAndFeel = frame->getScrollBarLookAndFeel();
    ASSERT_TRUE (lookAndFeel.hasImages());
    // The whole sheet of six frames keeps its stored pixels, since scaling it would blur one frame
    // into the next.
    EXPECT_EQ (lookAndFeel.capImage.image.getBounds(), juce::Rectangle<int> (0, 0, 20, 120));
    EXPECT_EQ (lookAndFeel.middleImage.image.getBounds(), juce::Rectangle<int> (0, 0, 16, 96));
    EXPECT_EQ (frame->getScrollBarThickness(), 16);
    // The thickness went from 12 to 16 only when the images arrived, so the content has to be
    // fitted again then: 200 - 16 = 184.
    EXPECT_EQ (sizeOf (frame->getContent()), Size (184, 300)) << "fitted to the new thickness";

    frameNode.setProperty (ids::scrollBarCapImage, "", nullptr);
    ASSERT_TRUE (settle());
    EXPECT_FALSE (lookAndFeel.hasImages());
    // One warning dates from the start, when the middle was missing, and one from the last change,
    // after which the cap is; the time with both images adds none.
    EXPECT_EQ (test::warningTexts (log),
               (Strings { "Scroll bar middle image is missing, falling back to default style.",
                          "Scroll bar end image is missing, falling back to default style." }));
}

// A scroll frame inside a view built by a script.
class ScrollFrameWithLua : public test::LuaRuntimeFixture
{
protected:
    // Runs a script that builds the view, then constructs the widgets from the resulting node, so
    // script and widgets share one tree. When a fatal assertion fails here, GoogleTest does not
    // run the test body, which may therefore use scroll without checking it.
    void SetUp() override
    {
        // The list is 188 wide, just what the bar of 12 leaves of 200, so only the vertical bar is
        // needed.
        const auto tree = load (R"(
            local ui = require ("tolvin.ui")
            app.view = ui.Frame {
                width = 300, height = 200,
                scroll = ui.ScrollFrame {
                    width = 200, height = 100,
                    list = ui.Frame { width = 188, height = 1000 },
                },
            })");
        ASSERT_TRUE (tree.isValid());
        view = childNamed (tree, "view");
        log.clear();
        // Optional because it needs the runtime, which is available by now, so it is created here
        // and not with the fixture.
        connector.emplace (*runtime);
        frame = std::make_unique<Frame> (view, resources.resources, *connector, deleter);
        ASSERT_EQ (frame->getNumChildComponents(), 1);
        scroll = dynamic_cast<ScrollFrame*> (frame->getChildComponent (0));
        ASSERT_NE (scroll, nullptr);
        ASSERT_TRUE (log.texts().empty()) << log.texts().front();
    }

    test::ProjectResourcesFixture resources;
    std::optional<LuaCallbackConnectorImpl> connector;
    AsyncDeleter<juce::Component> deleter;
    DataTree view;
    // Declared after the resources, the connector and the deleter it was built with, so it is
    // destroyed before them.
    std::unique_ptr<Frame> frame;
    // Not owned: it is a child of frame and valid only as long as that lives.
    ScrollFrame* scroll = nullptr;
};

TEST_F (ScrollFrameWithLua, AScriptReadsAndSetsTheScrollPosition)
{
    // The script never set a position; it can read 0 because the frame completes the node at
    // construction.
    EXPECT_EQ (value<int> ("app.view.scroll.scrollPositionY"), 0);

    // The list is 1000 high, so 300 is within reach and the view does not limit it.
    eval ("app.view.scroll.scrollPositionY = 300");
    EXPECT_EQ (scroll->getViewPositionY(), 300);

    // The way back: the bar moves as if by the user, and the script reads the new position from
    // the node with no call of its own.
    scroll->getVerticalScrollBar().setCurrentRangeStart (120.0, juce::sendNotificationSync);
    EXPECT_EQ (value<int> ("app.view.scroll.scrollPositionY"), 120);
    EXPECT_EQ (value<int> ("app.view.scroll.scrollPositionX"), 0);
    EXPECT_TRUE (log.texts().empty());
}
} // namespace
