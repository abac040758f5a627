/*
 * Checks how log messages travel into a script's app.messageLogged. The scripts store what they
 * receive in a global table, which the tests read back as one joined string, while the fixture's
 * log capture shows what reached the other sinks. Messages raised inside the callback, by print or
 * by an error, must not come back to it.
 */
#include "foundation/logging.h"
#include "scripting/logging_addon.h"
#include "scripting/lua_code.h"
#include "tests/support/scripting/lua_runtime_fixture.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvin;

// A script whose messageLogged records every (level, text) it receives in "got".
constexpr const char* recordingScript =
    "got = {}\n"
    "app.messageLogged = function (level, text) got[#got + 1] = level .. ':' .. text end";

class LoggingAddonTest : public test::LuaRuntimeFixture
{
protected:
    std::string got() const { return value<std::string> ("table.concat (got, '|')"); }
    // The callback looks got up as a global on every call, so a new table takes effect at once and
    // drops whatever was logged while loading.
    void forget() const { eval ("got = {}"); }
};

TEST_F (LoggingAddonTest, LuaMessagesReachMessageLoggedWithTheirLevelAndTextAlone)
{
    ASSERT_TRUE (load (recordingScript).isValid());
    forget();
    luaWarning ("careful {}", 1);
    luaError ("broken");
    eval ("print ('hello', 2)");
    EXPECT_EQ (got(), "warning:careful 1|error:broken|info:hello\t2");
}

TEST_F (LoggingAddonTest, WhatMessageLoggedCausesReachesTheOtherSinksButNotLuaAgain)
{
    ASSERT_TRUE (load ("got = {}\n"
                       "app.messageLogged = function (level, text)\n"
                       "  got[#got + 1] = text\n"
                       "  print ('seen: ' .. text)\n"
                       "end")
                     .isValid());
    forget();
    log.clear();
    luaWarning ("first");
    EXPECT_EQ (got(), "first");
    EXPECT_EQ (log.texts(), (std::vector<std::string> { "first", "seen: first" }));
}

TEST_F (LoggingAddonTest, AnErrorInMessageLoggedIsReportedOnceAndTheMessageIsKept)
{
    ASSERT_TRUE (load ("app.messageLogged = function () error ('cannot log') end").isValid());
    log.clear();
    luaWarning ("kept");
    // Two lines and no more: had the error's own log line been forwarded, the callback would have
    // failed again and added another.
    ASSERT_EQ (log.texts().size(), 2u);
    EXPECT_EQ (log.texts()[0], "kept");
    EXPECT_NE (log.texts()[1].find ("cannot log"), std::string::npos);
}

TEST_F (LoggingAddonTest, AfterAResetMessagesWaitForTheNextScriptsApp)
{
    ASSERT_TRUE (load (recordingScript).isValid());
    runtime->resetState();
    luaWarning ("between"); // the old state is closed: it must not be reached
    ASSERT_TRUE (load (recordingScript).isValid());
    forget();
    luaWarning ("after");
    EXPECT_EQ (got(), "warning:after");
}

TEST_F (LoggingAddonTest, WithoutAGlobalAppNothingIsForwarded)
{
    test::LuaTestState lua;
    lua.eval ("appLike = { messageLogged = function () called = true end }");
    LoggingAddon addon;
    // The state has a messageLogged, but under another global name; called staying nil shows that
    // the lookup goes through app.
    addon.beforeUserScriptRuns (*lua.state, {});
    luaWarning ("nobody listens");
    EXPECT_EQ (lua.global ("called").type(), lua::Type::nil);

    // An app without messageLogged: nothing happens either.
    lua.eval ("app = {}");
    addon.beforeUserScriptRuns (*lua.state, {});
    log.clear();
    luaWarning ("still nobody");
    EXPECT_EQ (log.texts(), (std::vector<std::string> { "still nobody" }));
    // The addon is told of the reset while the state is still open.
    addon.luaStateWillReset (*lua.state);
}
} // namespace
