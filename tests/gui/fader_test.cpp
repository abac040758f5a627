#include "foundation/identifiers.h"
#include "gui/create_gui_component.h"
#include "gui/fader.h"
#include "scripting/lua_callback_connector.h"
#include "tests/gui/image_folder_resources.h"
#include "tests/gui/slider_drag.h"
#include "tests/support/gui/mouse_event.h"
#include "tests/support/log_capture.h"
#include "tests/support/lua_table.h"
#include "tests/support/message_thread.h"
#include "tests/support/project_resources_fixture.h"
#include "tests/support/scripting/lua_runtime_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace
{
using namespace tolvin;
using Properties = std::initializer_list<juce::NamedValueSet::NamedValue>;
using Bounds = juce::Rectangle<int>;
using Point = juce::Point<float>;

DataTree faderNode (Properties properties)
{
    DataTree node (ids::Fader, { { ids::objectName, "fader" } });
    for (const auto& property : properties)
        node.setProperty (property.name, property.value, nullptr);
    return node;
}

// A vertical fader 30 by 100 with a thumb of 30 by 20: a travel of 80.
const Properties verticalFader {
    { ids::width, 30 }, { ids::height, 100 }, { ids::thumbWidth, 30 }, { ids::thumbHeight, 20 }
};
// A horizontal fader 100 by 30 with a thumb of 20 by 30: a travel of 80.
const Properties horizontalFader { { ids::width, 100 },
                                   { ids::height, 30 },
                                   { ids::thumbWidth, 20 },
                                   { ids::thumbHeight, 30 },
                                   { ids::dragOrientation, "horizontal" } };

class FaderTest : public ::testing::Test
{
protected:
    Fader& makeFader (Properties shape, Properties extra = {})
    {
        node = faderNode (shape);
        for (const auto& property : extra)
            node.setProperty (property.name, property.value, nullptr);
        fader = std::make_unique<Fader> (node, resources.resources);
        return *fader;
    }

    double nodeValue() const { return node.getProperty (ids::value); }

    test::LuaLogCapture log;
    test::ProjectResourcesFixture resources;
    DataTree node;
    std::unique_ptr<Fader> fader;
};

TEST_F (FaderTest, ThumbSitsWhereTheValueSays)
{
    const struct
    {
        const char* name;
        Properties shape;
        juce::var value;
        Bounds thumb;
    } cases[] = {
        { "vertical, a quarter", verticalFader, 0.25, { 0, 60, 30, 20 } },
        { "vertical, top", verticalFader, 1.0, { 0, 0, 30, 20 } },
        { "vertical, bottom", verticalFader, 0.0, { 0, 80, 30, 20 } },
        { "vertical, no value is the top", verticalFader, {}, { 0, 0, 30, 20 } },
        { "horizontal, a quarter", horizontalFader, 0.25, { 20, 0, 20, 30 } },
        { "horizontal, no value is the right end", horizontalFader, {}, { 80, 0, 20, 30 } },
        // Travel 81: half of it, 40.5, is taken away from zero.
        { "a half pixel rounds up",
          { { ids::width, 30 }, { ids::height, 101 }, { ids::thumbWidth, 30 }, { ids::thumbHeight, 20 } },
          0.5,
          { 0, 41, 30, 20 } },
    };

    for (const auto& c : cases)
    {
        auto& made = makeFader (c.shape, c.value.isVoid() ? Properties {} : Properties { { ids::value, c.value } });
        EXPECT_EQ (made.getThumb().getBounds(), c.thumb) << c.name;
        EXPECT_EQ (made.getValue(), c.value.isVoid() ? 1.0 : static_cast<double> (c.value)) << c.name;
        EXPECT_EQ (node.hasProperty (ids::value), ! c.value.isVoid()) << c.name << ": a default is not written";
    }
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (FaderTest, ValueGoesBothWaysBetweenNodeAndSlider)
{
    auto& made = makeFader (verticalFader, { { ids::value, 0.5 } });

    node.setProperty (ids::value, 0.25, nullptr);
    EXPECT_EQ (made.getValue(), 0.25);
    EXPECT_EQ (made.getThumb().getY(), 60);

    made.setValue (0.75, juce::sendNotificationSync);
    EXPECT_EQ (nodeValue(), 0.75);
    EXPECT_EQ (made.getThumb().getY(), 20);

    node.setProperty (ids::value, 2.0, nullptr);
    EXPECT_EQ (made.getValue(), 1.0);
    EXPECT_EQ (nodeValue(), 1.0) << "the clamped value is written back";
    EXPECT_EQ (made.getThumb().getY(), 0);
}

// Drags from value 0.5 by the fader's geometry: by default a drag over the
// travel (80 pixels) covers the range, so the thumb follows the mouse.
TEST_F (FaderTest, DragsAlongTheOrientationOverTheDragDistance)
{
    const struct
    {
        const char* name;
        Properties shape;
        Properties extra;
        Point from, to;
        double value;
    } cases[] = {
        { "vertical, up 20", verticalFader, {}, { 15, 50 }, { 15, 30 }, 0.75 },
        { "vertical, down 40", verticalFader, {}, { 15, 50 }, { 15, 90 }, 0.0 },
        { "vertical, beyond the top", verticalFader, {}, { 15, 50 }, { 15, -100 }, 1.0 },
        { "vertical ignores sideways moves", verticalFader, {}, { 15, 50 }, { 95, 50 }, 0.5 },
        { "horizontal, right 20", horizontalFader, {}, { 50, 15 }, { 70, 15 }, 0.75 },
        { "horizontal, left 20", horizontalFader, {}, { 50, 15 }, { 30, 15 }, 0.25 },
        { "horizontal ignores vertical moves", horizontalFader, {}, { 50, 15 }, { 50, 0 }, 0.5 },
        { "a drag distance of its own", verticalFader, { { ids::dragDistance, 300 } }, { 15, 50 }, { 15, 20 }, 0.6 },
    };

    for (const auto& c : cases)
    {
        auto& made = makeFader (c.shape, c.extra);
        made.setValue (0.5, juce::sendNotificationSync);
        test::dragSlider (made, c.from, c.to);
        EXPECT_NEAR (nodeValue(), c.value, 1e-9) << c.name;
        EXPECT_EQ (made.getValue(), nodeValue()) << c.name;
    }
}

TEST_F (FaderTest, DragDistanceFollowsTheTravelUnlessTheNodeGivesOne)
{
    auto& following = makeFader (verticalFader);
    EXPECT_EQ (following.getMouseDragSensitivity(), 80);
    node.setProperty (ids::height, 150, nullptr);
    EXPECT_EQ (following.getTravel(), 130);
    EXPECT_EQ (following.getMouseDragSensitivity(), 130);
    EXPECT_FALSE (node.hasProperty (ids::dragDistance));

    auto& fixed = makeFader (verticalFader, { { ids::dragDistance, 300 } });
    node.setProperty (ids::height, 150, nullptr);
    EXPECT_EQ (fixed.getMouseDragSensitivity(), 300);
    node.setProperty (ids::dragDistance, 200, nullptr);
    EXPECT_EQ (fixed.getMouseDragSensitivity(), 200);
}

// A drag up by 20 pixels from 0.5 with keys held: 0.75 when absolute; a fine
// drag moves by less than a tenth of that, but moves.
TEST_F (FaderTest, FineAdjustmentKeysMakeTheDragFine)
{
    constexpr int shift = juce::ModifierKeys::shiftModifier;
    constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
    const struct
    {
        const char* name;
        juce::var modifier;
        int held;
        bool fine;
    } cases[] = {
        { "shift by default", {}, shift, true },
        { "no key held", {}, 0, false },
        { "none: shift drags as usual", "none", shift, false },
        { "ctrl: shift drags as usual", "ctrl", shift, false },
        { "ctrl held", "ctrl", ctrl, true },
        { "one of two keys", test::luaTable ({ "alt", "ctrl" }), ctrl, true },
    };

    for (const auto& c : cases)
    {
        auto& made =
            makeFader (verticalFader, c.modifier.isVoid() ? Properties {}
                                                          : Properties { { ids::fineAdjustmentModifier, c.modifier } });
        made.setValue (0.5, juce::sendNotificationSync);
        test::dragSlider (made, { 15, 50 }, { 15, 30 }, c.held);
        if (c.fine)
        {
            EXPECT_GT (nodeValue(), 0.5) << c.name;
            EXPECT_LT (nodeValue(), 0.525) << c.name;
        }
        else
        {
            EXPECT_NEAR (nodeValue(), 0.75, 1e-9) << c.name;
        }
    }
}

TEST_F (FaderTest, DoubleClickResetsAndAltClickTooUnlessAltIsFine)
{
    enum class Click
    {
        doubleClick,
        altClick
    };
    const struct
    {
        const char* name;
        Properties extra;
        Click click;
        double value;
        Properties later = {};
    } cases[] = {
        { "double-click", { { ids::value, 0.2 }, { ids::doubleClickReturnValue, 0.7 } }, Click::doubleClick, 0.7 },
        { "alt-click", { { ids::value, 0.2 }, { ids::doubleClickReturnValue, 0.7 } }, Click::altClick, 0.7 },
        { "alt is fine: alt-click does not reset",
          { { ids::value, 0.2 }, { ids::doubleClickReturnValue, 0.7 }, { ids::fineAdjustmentModifier, "alt" } },
          Click::altClick,
          0.9 },
        { "alt is fine: double-click still resets",
          { { ids::value, 0.2 }, { ids::doubleClickReturnValue, 0.7 }, { ids::fineAdjustmentModifier, "alt" } },
          Click::doubleClick,
          0.7 },
        { "without a return value, the value first read", { { ids::value, 0.2 } }, Click::doubleClick, 0.2 },
        { "a return value given later",
          { { ids::value, 0.2 } },
          Click::altClick,
          0.4,
          { { ids::doubleClickReturnValue, 0.4 } } },
    };

    for (const auto& c : cases)
    {
        // The node starts at 0.2; the fader is then moved to 0.9.
        auto& made = makeFader (verticalFader, c.extra);
        made.setValue (0.9, juce::sendNotificationSync);
        for (const auto& property : c.later)
            node.setProperty (property.name, property.value, nullptr);

        const auto at = Point (15, 50);
        if (c.click == Click::doubleClick)
            made.mouseDoubleClick (test::mouseEvent (made, at));
        else
            test::dragSlider (made, at, at, juce::ModifierKeys::altModifier);
        EXPECT_NEAR (nodeValue(), c.value, 1e-9) << c.name;
    }
}

TEST_F (FaderTest, AThumbAsLongAsTheFaderIsAnErrorUnlessAGridPlacesIt)
{
    const std::string error = "Fader 'fader' has invalid drag range! Along the fader orientation, the thumb size "
                              "must be smaller than the fader size.";
    const struct
    {
        const char* name;
        Properties extra;
        bool logged;
    } cases[] = {
        { "thumb as high as the fader", { { ids::thumbHeight, 100 } }, true },
        { "no thumb height: the fader's height", { { ids::thumbHeight, juce::var() } }, true },
        { "placed by a grid row", { { ids::thumbHeight, 100 }, { ids::gridRow, 1 } }, false },
        { "placed by a grid column", { { ids::thumbHeight, 100 }, { ids::gridColumn, 1 } }, false },
        { "horizontal, thumb wider than the fader",
          { { ids::dragOrientation, "horizontal" }, { ids::thumbWidth, 40 } },
          true },
    };

    for (const auto& c : cases)
    {
        log.clear();
        node = faderNode (verticalFader);
        for (const auto& property : c.extra)
            if (property.value.isVoid())
                node.removeProperty (property.name, nullptr);
            else
                node.setProperty (property.name, property.value, nullptr);
        fader = std::make_unique<Fader> (node, resources.resources);
        EXPECT_EQ (log.texts(), c.logged ? std::vector<std::string> { error } : std::vector<std::string> {}) << c.name;
    }

    // The fader keeps working: its drag distance stays JUCE's, 250 pixels a range.
    log.clear();
    node = faderNode (verticalFader);
    node.setProperty (ids::thumbHeight, 100, nullptr);
    fader = std::make_unique<Fader> (node, resources.resources);
    fader->setValue (0.5, juce::sendNotificationSync);
    test::dragSlider (*fader, { 15, 50 }, { 15, 25 });
    EXPECT_NEAR (nodeValue(), 0.6, 1e-9);
    node.setProperty (ids::value, 0.25, nullptr);
    EXPECT_EQ (fader->getValue(), 0.25);
    EXPECT_EQ (fader->getThumb().getY(), 0);
    ASSERT_EQ (log.texts().size(), 1u);
}

// Without images a strip of 12 pixels plus twice the tolerance, centred across the track, takes clicks.
TEST_F (FaderTest, WithoutImagesOnlyTheMiddleOfTheTrackHits)
{
    const struct
    {
        const char* name;
        bool horizontal;
        int across, along, expand;
        bool hit;
    } cases[] = {
        // A vertical fader 40 wide: x from 14 to 26.
        { "left of the strip", false, 13, 50, 0, false },
        { "its left edge", false, 14, 50, 0, true },
        { "its right edge", false, 26, 50, 0, true },
        { "right of it", false, 27, 50, 0, false },
        { "a tolerance of 2 widens it to 12", false, 12, 50, 2, true },
        { "and to 28", false, 28, 50, 2, true },
        { "not to 29", false, 29, 50, 2, false },
        { "below the fader", false, 20, 100, 0, false },
        { "far to the side", false, 0, 50, 0, false },
        // A horizontal fader 40 high: y from 14 to 26.
        { "horizontal, above the strip", true, 13, 50, 0, false },
        { "horizontal, on it", true, 14, 50, 0, true },
        { "horizontal, its tolerance", true, 12, 50, 2, true },
    };

    for (const auto& c : cases)
    {
        auto& made = c.horizontal ? makeFader ({ { ids::width, 100 },
                                                 { ids::height, 40 },
                                                 { ids::thumbWidth, 20 },
                                                 { ids::dragOrientation, "horizontal" } })
                                  : makeFader ({ { ids::width, 40 }, { ids::height, 100 }, { ids::thumbHeight, 20 } });
        const auto x = c.horizontal ? c.along : c.across;
        const auto y = c.horizontal ? c.across : c.along;
        EXPECT_EQ (made.naturalHitTest (x, y, c.expand, c.expand), c.hit) << c.name;
    }
}

// A fader 40 by 100 with a thumb image "thumb.png" of 10 by 20, opaque on its
// left half, and a background "back.png" opaque on its top half.
class FaderImages : public ::testing::Test
{
protected:
    FaderImages()
    {
        writePng ("thumb.png", 10, 20, { 0, 0, 5, 20 });
        writePng ("back.png", 40, 100, { 0, 0, 40, 50 });
    }

    void writePng (const juce::String& name, int width, int height, Bounds opaque)
    {
        juce::Image picture (juce::Image::ARGB, width, height, true);
        picture.clear (opaque, juce::Colours::orange);
        juce::FileOutputStream out (files.folder / name);
        juce::PNGImageFormat().writeImageToStream (picture, out);
    }

    Fader& makeFader (Properties images)
    {
        node =
            faderNode ({ { ids::width, 40 }, { ids::height, 100 }, { ids::thumbWidth, 10 }, { ids::thumbHeight, 20 } });
        for (const auto& property : images)
            node.setProperty (property.name, property.value, nullptr);
        fader = std::make_unique<Fader> (node, files.resources);
        return *fader;
    }

    bool settle()
    {
        const auto done = test::pumpMessagesUntil ([&] { return files.resources.getNumPendingImageRequests() == 0; });
        test::pumpMessagesFor (std::chrono::milliseconds (50));
        return done;
    }

    test::ImageFolderResources files;
    DataTree node;
    std::unique_ptr<Fader> fader;
};

TEST_F (FaderImages, TheThumbImageMakesTheWholeTrackAsWideAsItsOpaqueProfile)
{
    auto& made = makeFader ({ { ids::thumbImage, "thumb.png" }, { ids::backgroundImage, "back.png" } });
    ASSERT_TRUE (settle());
    ASSERT_TRUE (made.getThumb().getImage().isValid());
    EXPECT_EQ (made.getThumb().getImage().getBounds(), Bounds (0, 0, 10, 20));

    // The thumb is at the top (value 1), yet its profile hits all along the track.
    EXPECT_TRUE (made.naturalHitTest (2, 90, 0, 0));
    EXPECT_TRUE (made.naturalHitTest (4, 5, 0, 0));
    EXPECT_FALSE (made.naturalHitTest (7, 5, 0, 0)) << "the thumb's transparent half";
    EXPECT_FALSE (made.naturalHitTest (20, 5, 0, 0)) << "beside the thumb, on the opaque background";

    node.setProperty (ids::thumbImage, "", nullptr);
    EXPECT_FALSE (made.getThumb().getImage().isValid());
    EXPECT_TRUE (made.naturalHitTest (20, 5, 0, 0)) << "the background decides";
    EXPECT_FALSE (made.naturalHitTest (20, 60, 0, 0));

    const auto picture = made.createComponentSnapshot (made.getLocalBounds());
    EXPECT_EQ (picture.getPixelAt (20, 10), juce::Colours::orange);
    EXPECT_EQ (picture.getPixelAt (20, 90).getAlpha(), 0) << "no slider look under the background";
}

// A fader built by a script, its Lua object's "snap" given by each case.
class FaderSnap : public test::LuaRuntimeFixture
{
protected:
    Fader& makeFader (const std::string& snap)
    {
        const auto tree = load ("app.view = require ('tolvin.ui').Frame { fader = require ('tolvin.ui').Fader {\n"
                                "    width = 30, height = 100, thumbWidth = 30, thumbHeight = 20, value = 0.5 } }\n"
                                + snap);
        node = childNamed (childNamed (tree, "view"), "fader");
        log.clear();
        LuaCallbackConnectorImpl connector (*runtime);
        widget = createGUIComponent (node, resources.resources, connector, deleter);
        auto* fader = dynamic_cast<Fader*> (widget.get());
        EXPECT_NE (fader, nullptr);
        return *fader;
    }

    test::ProjectResourcesFixture resources;
    AsyncDeleter<juce::Component> deleter;
    DataTree node;
    std::unique_ptr<juce::Component> widget;
};

// A drag up by 20 pixels from 0.5 proposes 0.75.
TEST_F (FaderSnap, TheLuaSnapDecidesTheDraggedValue)
{
    const struct
    {
        const char* snap;
        double value;
        bool errorLogged;
    } cases[] = {
        { "", 0.75, false },
        { "function app.view.fader:snap (v) return 0.5 end", 0.5, false },
        { "function app.view.fader:snap (v) return nil end", 0.75, false },
        { "function app.view.fader:snap (v) return math.floor (v * 10 + 0.5) / 10 end", 0.8, false },
        { "function app.view.fader:snap (v) return 1 end", 1.0, false },
        { "function app.view.fader:snap (v) return '0.1' end", 0.75, false },
        { "function app.view.fader:snap (v) error ('no snapping') end", 0.75, true },
    };

    for (const auto& c : cases)
    {
        runtime.reset();
        auto& fader = makeFader (c.snap);
        test::dragSlider (fader, { 15, 50 }, { 15, 30 });
        EXPECT_NEAR (static_cast<double> (node.getProperty (ids::value)), c.value, 1e-9) << c.snap;
        EXPECT_EQ (log.contains ("no snapping"), c.errorLogged) << c.snap;

        widget.reset();
    }
}

TEST_F (FaderSnap, TheWheelsProposalsAreSnappedToo)
{
    auto& fader = makeFader ("function app.view.fader:snap (v) return 0.5 end");
    fader.setValue (0.2, juce::sendNotificationSync);
    fader.mouseWheelMove (test::mouseEvent (fader, { 15, 50 }), { 0.0f, 0.5f, false, false, false });
    EXPECT_EQ (static_cast<double> (node.getProperty (ids::value)), 0.5);
}
} // namespace
