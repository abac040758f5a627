/*
 * Checks the warnings logged when a protected child of a watched node is changed, added or
 * removed. The fixture builds a small tree, attaches the warner last and captures the log; each
 * test then alters the tree and compares the texts from takeWarnings. The warner only reports, so
 * some tests also check that the change took effect.
 */
#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "foundation/warn_if_child_changed.h"

#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using tolvin::DataTree;
namespace ids = tolvin::ids;

/** Main > osc (watched) > children; captures what "lua" logs meanwhile. */
struct WarnIfChildChangedTest : ::testing::Test
{
    DataTree root { ids::App, { { ids::objectName, "Main" } } };
    DataTree watched { ids::Node, { { ids::objectName, "osc" } } };
    DataTree fixed { ids::Node, { { ids::objectName, "text" } } };
    DataTree other { ids::Node, { { ids::objectName, "gain" } } };
    // Optional so that it can be created after the tree is linked and destroyed early by a test.
    std::optional<tolvin::WarnIfChildChanged> warner;
    std::optional<tolvin::test::LogCapture> capture { std::in_place, tolvin::getLuaLogger() };

    WarnIfChildChangedTest()
    {
        root.addChild (watched, -1, nullptr);
        watched.addChild (fixed, -1, nullptr);
        watched.addChild (other, -1, nullptr);
        // Built from a temporary handle: the listener registers through its own.
        warner.emplace (DataTree (watched), ids::text);
    }

    /** The warnings logged on "lua" since the last call. */
    std::vector<std::string> takeWarnings()
    {
        std::vector<std::string> texts;
        for (const auto& line : capture->lines())
        {
            EXPECT_EQ (line.level, spdlog::level::warn) << line.text;
            texts.push_back (line.text);
        }
        // A fresh capture forgets the lines just returned, so the next call gives only newer ones.
        capture.emplace (tolvin::getLuaLogger());
        return texts;
    }
};

using Texts = std::vector<std::string>;

TEST_F (WarnIfChildChangedTest, ChangeOfTheDirectChildWarnsWhateverTheProperty)
{
    fixed.setProperty (ids::value, 1, nullptr);
    fixed.setProperty (ids::x, 2, nullptr);

    EXPECT_EQ (takeWarnings(), (Texts { "Main.osc.text cannot be modified, ignoring.",
                                        "Main.osc.text cannot be modified, ignoring." }));
    EXPECT_EQ (fixed.getProperty (ids::x), juce::var (2)) << "the change stands";
}

TEST_F (WarnIfChildChangedTest, OnlyDirectChildrenOfThatNameWarn)
{
    // Has both the type and the name that are watched for, yet sits one level too deep.
    DataTree grandchild (ids::text, { { ids::objectName, "text" } });
    other.addChild (grandchild, -1, nullptr);
    grandchild.setProperty (ids::value, 1, nullptr);
    other.setProperty (ids::value, 1, nullptr);
    watched.setProperty (ids::value, 1, nullptr);
    root.setProperty (ids::value, 1, nullptr);
    other.removeChild (0, nullptr);

    EXPECT_TRUE (takeWarnings().empty());
}

TEST_F (WarnIfChildChangedTest, AddingAChildOfThatTypeWarns)
{
    // The first has the right name but the wrong type, the second the right type but the wrong
    // parent.
    watched.addChild (DataTree (ids::Node, { { ids::objectName, "text" } }), -1, nullptr);
    other.addChild (DataTree (ids::text), -1, nullptr);
    EXPECT_TRUE (takeWarnings().empty()) << "added children match by type, and only directly";

    DataTree added (ids::text);
    watched.addChild (added, -1, nullptr);

    EXPECT_EQ (takeWarnings(), (Texts { "Main.osc.text cannot be added, ignoring." }));
    EXPECT_EQ (added.getParent(), watched);
}

TEST_F (WarnIfChildChangedTest, RemovingTheNamedChildWarns)
{
    // Inserted at index 0, ahead of fixed, so that the next line removes this one. It has the type
    // but no name property, and its removal therefore logs nothing.
    watched.addChild (DataTree (ids::text), 0, nullptr);
    watched.removeChild (0, nullptr);
    EXPECT_EQ (takeWarnings(), (Texts { "Main.osc.text cannot be added, ignoring." }))
        << "removed children match by name";

    watched.removeChild (watched.indexOf (fixed), nullptr);

    EXPECT_EQ (takeWarnings(), (Texts { "Main.osc.text cannot be removed, ignoring." }));
    EXPECT_FALSE (fixed.getParent().isValid());
}

TEST_F (WarnIfChildChangedTest, PathIsReadAtTheTimeOfTheWarning)
{
    // The warner was built while the root was still called Main, so a path stored then would show
    // the old name.
    root.setProperty (ids::objectName, "Renamed", nullptr);
    fixed.setProperty (ids::value, 1, nullptr);

    EXPECT_EQ (takeWarnings(), (Texts { "Renamed.osc.text cannot be modified, ignoring." }));
}

TEST_F (WarnIfChildChangedTest, DestroyedWarnerStopsListening)
{
    warner.reset();
    fixed.setProperty (ids::value, 1, nullptr);
    // Index 0 is fixed, whose removal would warn if the listener were still there.
    watched.removeChild (0, nullptr);

    EXPECT_TRUE (takeWarnings().empty());
}
} // namespace
