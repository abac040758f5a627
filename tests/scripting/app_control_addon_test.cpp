/*
 * Calls app.quit and app.toFront from Lua in the two settings they tell apart. The test process
 * counts as a plugin, where both just log a message. The standalone setting is made by registering
 * a createInstance function, which happens in a child process so that this one stays a plugin.
 */
#include "foundation/logging.h"
#include "tests/support/log_capture.h"
#include "tests/support/quit_loop.h"
#include "tests/support/scripting/lua_runtime_fixture.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace
{
using namespace tolvin;
using AppControlAddonTest = test::LuaRuntimeFixture;

TEST_F (AppControlAddonTest, InAPluginQuitAndToFrontOnlyReportThatTheyAreUnavailable)
{
    // JUCE reports a standalone application once createInstance is set, so the expectations below
    // need it unset in this process.
    ASSERT_FALSE (juce::JUCEApplicationBase::isStandaloneApp());
    test::LogCapture general (getGeneralLogger());
    ASSERT_TRUE (load ("").isValid());

    eval ("app.quit ('ignored') app.toFront ()");
    EXPECT_EQ (general.texts(), (std::vector<std::string> { "'app.quit' function unavailable in a plugin.",
                                                            "'app.toFront' function unavailable in a plugin." }));
    EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());
}

TEST_F (AppControlAddonTest, InAStandaloneApplicationQuitEndsTheMessageLoop)
{
    // Exit code 2 marks a toFront that logged something or posted a quit already, so it cannot
    // pass for the effect of app.quit.
    EXPECT_EXIT (
        {
            // What the program's entry point registers; the child process never starts the application.
            juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
            test::LogCapture general (getGeneralLogger());
            load ("");
            eval ("app.toFront ()");
            if (! general.texts().empty() || juce::MessageManager::getInstance()->hasStopMessageBeenSent())
                std::exit (2);
            eval ("app.quit ()");
            test::exitWhenTheLoopQuits();
        },
        ::testing::ExitedWithCode (0), "");
}
} // namespace
