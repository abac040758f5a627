/*
 * Tests loading the main configuration, by name and from bytes in memory, and what the two loggers
 * hear of it. A configuration that is missing or fails to run ends the load with a logic error and
 * a critical line in the general log. One that runs but holds wrong values leaves messages in the
 * Lua log and goes on with defaults.
 */
#include "engine/main_config.h"
#include "foundation/build_info.h"
#include "foundation/logging.h"
#include "tests/engine/config_description.h"
#include "tests/support/log_capture.h"
#include "tests/support/logic_error_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
using namespace tolvin;
using test::logicErrorOf;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct MainConfigFixture : ::testing::Test
{
    // googletest makes a new fixture for each test, so both captures start before the load and
    // hold the lines of one test.
    test::LogCapture general { getGeneralLogger() };
    test::LogCapture lua { getLuaLogger() };
};

TEST_F (MainConfigFixture, TheProgramsOwnConfigurationLoadsCleanly)
{
    const auto config = loadMainConfig ("TolvinVesk.lua");

    // The configured version is the product's (the top CMakeLists.txt's project version).
    EXPECT_EQ (test::describeInfo (config.info),
               std::string ("main.lua|Tolvin Vesk|Tolvin|app.tolvin.TolvinVesk|") + build::version);
    EXPECT_EQ (test::describeAudio (config.audioIO), "in[] out[audioOut] >stereo >mono");
    test::expectConsistent (config.audioIO, "TolvinVesk.lua");
    EXPECT_THAT (lua.texts(), IsEmpty());
    EXPECT_THAT (general.texts(), IsEmpty());
}

TEST_F (MainConfigFixture, AMissingConfigurationEndsStartUp)
{
    // The exception does not name the file; the name is in the log line checked below.
    EXPECT_EQ (logicErrorOf ([] { loadMainConfig ("Missing.lua"); }), "Main config file not found.");

    // ASSERT rather than EXPECT, because the next lines index the first entry and must not run on
    // an empty list.
    ASSERT_EQ (general.lines().size(), 1u);
    EXPECT_EQ (general.lines()[0].level, spdlog::level::critical);
    EXPECT_EQ (general.lines()[0].text, "Main config file 'Missing.lua' was not found.");
}

TEST_F (MainConfigFixture, AConfigurationThatFailsEndsStartUp)
{
    // The text is valid Lua and fails only when it runs, as the module it requires cannot be
    // found.
    const std::string text = "return require ('tolvin.missing')";
    // The span views the string's own characters without the closing null, so the text has to
    // outlive the load.
    const auto bytes = std::as_bytes (std::span (text));

    EXPECT_EQ (logicErrorOf ([&] { loadMainConfigFromData ("Broken.lua", bytes); }),
               "Main config file could not be loaded");

    EXPECT_THAT (general.texts(), ElementsAre ("Main config file 'Broken.lua' could not be loaded."));
    EXPECT_EQ (general.lines()[0].level, spdlog::level::critical);
    EXPECT_EQ (lua.count ("Can't find Lua module: 'tolvin.missing'"), 1);
    // The cause is logged first, and the line naming the configuration comes last.
    EXPECT_EQ (lua.texts().back(), "Project config contains an error: Broken.lua");
}

TEST_F (MainConfigFixture, AWrongConfigurationGoesOnWithItsDefaults)
{
    // The name is kept, while version = 2 is not taken and gives 0.0.0. Two inputs are one more
    // than an instrument may have, so the buses fall back to no input and one output.
    const std::string text = "return { name = 'Product', version = 2, audioIO = { inputs = { 'a', 'b' } } }";

    const auto config = loadMainConfigFromData ("Product.lua", std::as_bytes (std::span (text)));

    EXPECT_EQ (test::describeInfo (config.info), "Product.lua|Product|Tolvin Engine Snippets|app.engine.snippet|0.0.0");
    EXPECT_EQ (test::describeAudio (config.audioIO), "in[] out[audioOut] >stereo >mono");
    EXPECT_EQ (lua.count ("Project config not verified."), 1);
    EXPECT_EQ (lua.count ("'audioIO': instruments may only specify 0 or 1 input buses, got: 2"), 1);
    EXPECT_THAT (general.texts(), IsEmpty());
}
} // namespace
