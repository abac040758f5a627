/*
 * Forwards messages from the Lua log to the script's app object. The add-on registers a sink for
 * its own lifetime and gives it the global app before the user script runs; the sink then calls
 * that object's messageLogged with a level name and the text.
 */
#include "scripting/logging_addon.h"

#include "foundation/logging.h"
#include "scripting/call_lua_safely.h"

#include <array>
#include <string_view>

namespace tolvin
{
namespace
{
    // The level names that scripts receive, indexed by LogLevel.
    constexpr std::array<std::string_view, 7> levelNames { "trace", "debug",    "info", "warning",
                                                           "error", "critical", "off" };

    bool isTableLike (const lua::Object& value)
    {
        return value.type() == lua::Type::table || value.type() == lua::Type::userdata;
    }
} // namespace

LoggingAddon::LoggingAddon() : sink (std::make_shared<LuaLogSink>())
{
    addLuaLogSink (sink);
}

LoggingAddon::~LoggingAddon()
{
    // Unregistering comes first; the reset then frees the Lua reference even if the shared sink
    // lives on.
    removeLuaLogSink (sink);
    sink->app.reset();
}

void LoggingAddon::beforeUserScriptRuns (const lua::StateView& state, const juce::MemoryBlock&)
{
    if (auto app = state.globals().get ("app"); isTableLike (app))
        sink->app = std::move (app);
    else
        sink->app.reset();
}

void LoggingAddon::luaStateWillReset (const lua::StateView&)
{
    sink->app.reset();
}

void LoggingAddon::LuaLogSink::sink_it_ (const spdlog::details::log_msg& message)
{
    if (! app || forwarding || ! isTableLike (*app))
        return;

    // A message logged while messageLogged runs would re-enter this sink and could recurse without
    // end, so it is not forwarded.
    const juce::ScopedValueSetter<bool> guard (forwarding, true);
    runReportingLuaErrors (
        [&]
        {
            // Looked up for each message, so a script can set or replace the handler later.
            const auto function = lua::Table (*app).get ("messageLogged");
            if (function.type() == lua::Type::nil)
                return;
            const auto level = static_cast<std::size_t> (message.level);
            callLuaSafely (function, level < levelNames.size() ? levelNames[level] : levelNames.back(),
                           std::string_view (message.payload.data(), message.payload.size()));
        });
}
} // namespace tolvin
