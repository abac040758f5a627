/*
 * Checks an add-on that gives scripts functions for opening URLs and reading the time and date.
 * urlToOpen is first tested alone, as texts and results. The fixture then prepares a Lua state,
 * installs the functions and replaces both outside effects: opened URLs land in a vector, and the
 * clock returns a member that the tests set. prepare has to run before a script uses the
 * functions.
 */
#include "scripting/lua_code.h"
#include "scripting/os_functions_addon.h"
#include "tests/scripting/memory_module_source.h"
#include "tests/support/scripting/lua_test_state.h"
#include "tests/support/scripting/project_modules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{
using namespace tolvin;

struct UrlCase
{
    const char* text;
    // No value means refused; otherwise this is the exact text to open, with any prefix added.
    std::optional<const char*> opened;
};

class OsFunctionsUrls : public ::testing::TestWithParam<UrlCase>
{
};

TEST_P (OsFunctionsUrls, OnlyKnownSchemesOrTextsWithoutOneAreOpened)
{
    const auto& url = GetParam();
    const auto opened = OsFunctionsAddon::urlToOpen (url.text);
    // Fatal, because the comparison below dereferences both optionals.
    ASSERT_EQ (opened.has_value(), url.opened.has_value()) << url.text;
    if (opened)
    {
        EXPECT_EQ (*opened, *url.opened);
    }
}

INSTANTIATE_TEST_SUITE_P (Texts, OsFunctionsUrls,
                          ::testing::Values (UrlCase { "example.com/support", "http://example.com/support" },
                                             UrlCase { "http://example.com", "http://example.com" },
                                             UrlCase { "https://example.com/a?b=c#d", "https://example.com/a?b=c#d" },
                                             UrlCase { "app.tolvin://signin?code=1", "app.tolvin://signin?code=1" },
                                             UrlCase { "HTTP://example.com", std::nullopt },
                                             UrlCase { "Https://example.com", std::nullopt },
                                             UrlCase { "ftp://example.com", std::nullopt },
                                             UrlCase { "file:///etc/passwd", std::nullopt },
                                             UrlCase { "javascript:alert(1)", "http://javascript:alert(1)" }));

// A state prepared like the project's, with the add-on's functions over a fixed clock.
class OsFunctionsAddonTest : public ::testing::Test
{
protected:
    void prepare (juce::int64 milliseconds)
    {
        now = milliseconds;
        LuaCode::registerPrint (lua.state);
        LuaCode::initialiseState (lua.state, modules.source);
        // Comes after initialiseState, because installing the functions needs the modules set up
        // there.
        addon.beforeUserScriptRuns (*lua.state, {});
    }

    template <typename T>
    T value (const std::string& expression) const
    {
        return lua.eval ("local system = require ('tolvin.system') return " + expression).as<T>();
    }

    test::ProjectModules modules;
    test::LuaTestState lua;
    std::vector<std::string> opened;
    juce::int64 now = 0;
    // The clock reads now on each call, so a test can move time on without preparing the state
    // again.
    OsFunctionsAddon addon { [this] (const juce::String& url) { opened.push_back (url.toStdString()); },
                             [this] { return now; } };
};

TEST_F (OsFunctionsAddonTest, LaunchUrlOpensOnlyWhatPassesTheSchemeCheck)
{
    prepare (0);
    lua.eval ("local system = require ('tolvin.system')\n"
              "system.launchUrl ('example.com/x')\n"
              "system.launchUrl ('ftp://example.com')\n"
              "system.launchUrl ('https://example.com')");
    EXPECT_EQ (opened, (std::vector<std::string> { "http://example.com/x", "https://example.com" }));
}

TEST_F (OsFunctionsAddonTest, TimeIsInSecondsWithMillisecondsAsTheFraction)
{
    prepare (1'700'000'000'123);
    EXPECT_DOUBLE_EQ (value<double> ("system.time ()"), 1'700'000'000.123);
    now += 1000;
    EXPECT_DOUBLE_EQ (value<double> ("system.time ()"), 1'700'000'001.123);
}

struct DateCase
{
    int year, month, day, hour, minute, second, millisecond; // local time; month 1 to 12
    const char* expected;                                    // the fields as "date" gives them, in a fixed order
};

class OsFunctionsDates : public OsFunctionsAddonTest, public ::testing::WithParamInterface<DateCase>
{
};

TEST_P (OsFunctionsDates, DateDescribesTheLocalTimeInIntegers)
{
    const auto& date = GetParam();
    // juce::Time counts months from 0, hence the minus 1. The final true takes the fields as local
    // time, which is also what date reports, so the expected text holds in other time zones too.
    prepare (
        juce::Time (date.year, date.month - 1, date.day, date.hour, date.minute, date.second, date.millisecond, true)
            .toMilliseconds());
    // The keys are listed because pairs has no fixed order. math.type rejects a float such as
    // 2024.0, and the key serves as the assertion's message.
    const auto fields = value<std::string> (
        "(function ()\n"
        "  local d, out = system.date (), {}\n"
        "  for _, key in ipairs { 'year', 'month', 'monthName', 'dayOfMonth', 'dayOfYear', 'dayOfWeek',\n"
        "                         'dayOfWeekName', 'hour', 'minute', 'second', 'millisecond' } do\n"
        "    local v = d[key]\n"
        "    assert (type (v) == 'string' or math.type (v) == 'integer', key)\n"
        "    out[#out + 1] = tostring (v)\n"
        "  end\n"
        "  return table.concat (out, ' ')\n"
        "end) ()");
    EXPECT_EQ (fields, date.expected);
}

// Weekdays count from Sunday = 1, so Saturday is 7. Days of the year count from 1: 29 February is
// 31 + 29 = 60, the last day of the leap year 2024 is 366, and 8 March 2025 is 31 + 28 + 8 = 67.
INSTANTIATE_TEST_SUITE_P (
    Dates, OsFunctionsDates,
    ::testing::Values (DateCase { 2024, 1, 1, 0, 0, 0, 0, "2024 1 January 1 1 2 Monday 0 0 0 0" },
                       DateCase { 2023, 12, 31, 23, 59, 59, 999, "2023 12 December 31 365 1 Sunday 23 59 59 999" },
                       DateCase { 2024, 2, 29, 12, 30, 45, 500, "2024 2 February 29 60 5 Thursday 12 30 45 500" },
                       DateCase { 2024, 12, 31, 6, 5, 4, 3, "2024 12 December 31 366 3 Tuesday 6 5 4 3" },
                       DateCase { 2025, 3, 8, 18, 0, 0, 0, "2025 3 March 8 67 7 Saturday 18 0 0 0" }));

TEST (OsFunctionsAddon, AnInternalThatIsNoTableIsALuaError)
{
    test::MemoryModuleSource modules;
    // tolvin.app and tolvin.system are plain empty tables here, with no internal table in either,
    // so installing the functions has to raise an error.
    modules.files = { { "tolvin/print.lua", "" },
                      { "tolvin/app.lua", "return {}" },
                      { "tolvin/system.lua", "return {}" } };
    test::LuaTestState lua;
    LuaCode::initialiseState (lua.state, modules);
    OsFunctionsAddon addon;
    EXPECT_THROW (addon.beforeUserScriptRuns (*lua.state, {}), lua::Error);
}
} // namespace
