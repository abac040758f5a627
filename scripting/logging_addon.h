#pragma once

#include "scripting/lua_addon.h"

#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <optional>

namespace tolvin
{
/** Hands every message of the "lua" logger to the function messageLogged of the
    script's global app table, as (level name, message text). Messages that arise
    while messageLogged runs (its own logging, the report of its error) reach the
    logger's other sinks but not Lua again. */
class LoggingAddon : public LuaAddon
{
public:
    class LuaLogSink;

    /** Appends the add-on's sink to the "lua" logger. */
    LoggingAddon();
    /** Removes the sink from the "lua" logger. */
    ~LoggingAddon() override;

    /** Takes the global app of the new script's state as the forwarding target. */
    void beforeUserScriptRuns (const lua::StateView& state, const juce::MemoryBlock& script) override;
    /** Drops the reference into the state that is about to close. */
    void luaStateWillReset (const lua::StateView& state) override;

private:
    std::shared_ptr<LuaLogSink> sink;
    JUCE_DECLARE_NON_COPYABLE (LoggingAddon)
};

/** The sink of LoggingAddon; it takes no lock, for the "lua" logger is used on the
    message thread only. */
class LoggingAddon::LuaLogSink : public spdlog::sinks::base_sink<spdlog::details::null_mutex>
{
protected:
    void sink_it_ (const spdlog::details::log_msg& message) override;
    void flush_() override {}

private:
    friend class LoggingAddon;

    // Set while messageLogged runs, so nothing it causes reaches Lua again.
    bool forwarding = false;
    std::optional<lua::Object> app;
};
} // namespace tolvin
