/*
 * Hands scripts plain closures that open a URL, give the time in seconds as a number and give the
 * current date as a table. beforeUserScriptRuns puts them into the module's internal table, each
 * with its own copy of the launcher or the clock, so a call needs nothing from the add-on object.
 * A text from a script passes through urlToOpen first and is dropped without an error when its
 * scheme is refused.
 */
#include "scripting/os_functions_addon.h"

#include "foundation/launch_file.h"
#include "scripting/lua_function.h"
#include "scripting/lua_require.h"

#include <array>

namespace tolvin
{
namespace
{
    constexpr std::array allowedSchemes { "http", "https", "app.tolvin" };
    constexpr const char* defaultScheme = "http://";
    constexpr double millisecondsPerSecond = 1000.0;

    lua::Table describeDate (lua_State* L, juce::int64 milliseconds)
    {
        // The getters give local time. JUCE counts months, days of the year and weekdays from 0,
        // the table from 1: Sunday, 1 January has month 1, dayOfYear 1 and dayOfWeek 1.
        const juce::Time time (milliseconds);
        auto date = lua::Table::create (L, 0, 11);
        date.rawSet ("year", time.getYear());
        date.rawSet ("month", time.getMonth() + 1);
        date.rawSet ("monthName", juce::Time::getMonthName (time.getMonth(), false));
        date.rawSet ("dayOfMonth", time.getDayOfMonth());
        date.rawSet ("dayOfYear", time.getDayOfYear() + 1);
        date.rawSet ("dayOfWeek", time.getDayOfWeek() + 1);
        date.rawSet ("dayOfWeekName", juce::Time::getWeekdayName (time.getDayOfWeek(), false));
        date.rawSet ("hour", time.getHours());
        date.rawSet ("minute", time.getMinutes());
        date.rawSet ("second", time.getSeconds());
        date.rawSet ("millisecond", time.getMilliseconds());
        return date;
    }
} // namespace

OsFunctionsAddon::OsFunctionsAddon (UrlLauncher launcher, Clock systemClock)
    : urlLauncher (std::move (launcher)), clock (std::move (systemClock))
{
}

void OsFunctionsAddon::openInDefaultBrowser (const juce::String& url)
{
    // A failure of the system to open the URL is not the script's concern.
    tolvin::launchUrl (url);
}

std::optional<juce::String> OsFunctionsAddon::urlToOpen (const juce::String& text)
{
    const auto scheme = juce::URL (text).getScheme();
    if (scheme.isEmpty())
        return defaultScheme + text;
    for (const auto* allowed : allowedSchemes)
        if (scheme == allowed)
            return text;
    return std::nullopt;
}

void OsFunctionsAddon::beforeUserScriptRuns (const lua::StateView& state, const juce::MemoryBlock&)
{
    const lua::Table internal (requireLuaModule (state, "tolvin.system").get ("__internal"));
    internal.set ("launchUrl", lua::Function { [launch = urlLauncher] (const juce::String& text)
                                               {
                                                   if (const auto url = urlToOpen (text))
                                                       launch (*url);
                                               } });
    // Dividing as double keeps the milliseconds: 1500 gives 1.5.
    internal.set ("time",
                  lua::Function { [now = clock] { return static_cast<double> (now()) / millisecondsPerSecond; } });
    internal.set ("date", lua::Function { [now = clock] (lua_State* L) { return describeDate (L, now()); } });
}
} // namespace tolvin
