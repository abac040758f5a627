#pragma once

#include <fmt/format.h>
#include <juce_core/juce_core.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

/** Lets juce::String arguments be written by "{}" placeholders as their text. */
template <>
struct fmt::formatter<juce::String> : fmt::formatter<std::string_view>
{
    template <typename FormatContext>
    auto format (const juce::String& text, FormatContext& ctx) const
    {
        return fmt::formatter<std::string_view>::format (std::string_view (text.toRawUTF8()), ctx);
    }
};

namespace tolvin
{
/** Log levels, numbered as spdlog numbers them. */
enum LogLevel : int
{
    logTrace = 0,
    logDebug = 1,
    logInfo = 2,
    logWarn = 3,
    logErr = 4,
    logCritical = 5,
    logOff = 6
};

/** Selects the logger that the general helpers write to. */
enum class LoggerId : int
{
    general = 0,
    cloud = 1
};

/** A build target, as the start banner names it. */
enum class Platform : int
{
    linux_x64 = 0,
    windows_x64 = 1,
    macos_x64 = 2,
    macos_arm64 = 3
};

/** The target this program is built for. */
inline constexpr Platform currentPlatform = Platform::linux_x64;

/** The logger of the program's own components; any thread. */
spdlog::logger& getGeneralLogger();
/** The logger of network and account code; any thread. */
spdlog::logger& getCloudLogger();
/** The logger of scripts and script-facing code; message thread only (use logLua). */
spdlog::logger& getLuaLogger();
/** The logger of content-pack reading; reaches the console only, with "--verbose". */
spdlog::logger& contentPackLogger();

/** Gives the loggers their levels and sinks; run once, first thing at start-up.
    level is a LogLevel number; with console set, lines go to standard output
    too, with consolePattern as their pattern unless it is empty. Returns the
    duplicate filter shared by "general", "cloud" and "lua", which the caller
    keeps for the program's lifetime. */
std::shared_ptr<spdlog::sinks::sink> initialiseLogging (const juce::File& logFile, int level, bool console,
                                                        const std::string& consolePattern);

/** Writes the four start lines on "general" and flushes. */
void logStartBanner (const juce::String& applicationId, const juce::String& version, const juce::String& commitId,
                     const juce::String& buildTimestamp);

/** Appends a sink to the "lua" logger; message thread only. */
void addLuaLogSink (std::shared_ptr<spdlog::sinks::sink> sink);
/** Removes every entry of that sink from the "lua" logger; message thread only. */
void removeLuaLogSink (const std::shared_ptr<spdlog::sinks::sink>& sink);

/** Logs on "lua": at once on the message thread, else posted there in order. */
void logLua (int level, std::string_view message);

namespace detail
{
    spdlog::logger& loggerFor (LoggerId id);
} // namespace detail

/** The format texts of the helpers below are checked against their arguments
    when compiling; a text made at run time goes in as fmt::runtime (text). */
template <typename... Args>
using LogFormat = fmt::format_string<std::remove_cvref_t<Args>...>;

namespace detail
{
    template <typename... Args>
    std::string formatLogText (LogFormat<Args...> format, const Args&... args)
    {
        return fmt::vformat (fmt::string_view (format), fmt::make_format_args (args...));
    }
} // namespace detail

/** Formats ("{}" placeholders) and logs a warning on "lua". */
template <typename... Args>
void luaWarning (LogFormat<Args...> format, Args&&... args)
{
    logLua (logWarn, detail::formatLogText<Args...> (format, args...));
}

/** Formats ("{}" placeholders) and logs an error on "lua". */
template <typename... Args>
void luaError (LogFormat<Args...> format, Args&&... args)
{
    logLua (logErr, detail::formatLogText<Args...> (format, args...));
}

/** Formats and logs at the given level on the chosen logger, on the calling thread. */
template <typename... Args>
void log (LoggerId logger, int level, LogFormat<Args...> format, Args&&... args)
{
    detail::loggerFor (logger).log (static_cast<spdlog::level::level_enum> (level),
                                    detail::formatLogText<Args...> (format, args...));
}

/** Formats and logs an error on "cloud". */
template <typename... Args>
void logCloudError (LogFormat<Args...> format, Args&&... args)
{
    getCloudLogger().error (detail::formatLogText<Args...> (format, args...));
}

/** Logs the message as given, as a warning on the chosen logger. */
void logWarning (LoggerId logger, std::string_view message);

/** Formats and logs an error on "general". */
template <typename... Args>
void logError (LogFormat<Args...> format, Args&&... args)
{
    getGeneralLogger().error (detail::formatLogText<Args...> (format, args...));
}
} // namespace tolvin

/** Writes a Platform as its enumerator's text; only "{}" and "{:s}" are accepted. */
template <>
struct fmt::formatter<tolvin::Platform>
{
    constexpr auto parse (fmt::format_parse_context& ctx)
    {
        auto it = ctx.begin();
        if (it != ctx.end() && *it == 's')
            ++it;
        if (it != ctx.end() && *it != '}')
            throw fmt::format_error ("invalid type specifier");
        return it;
    }

    template <typename FormatContext>
    auto format (tolvin::Platform platform, FormatContext& ctx) const
    {
        return fmt::format_to (ctx.out(), "{}", name (platform));
    }

    static constexpr std::string_view name (tolvin::Platform platform)
    {
        switch (platform)
        {
            case tolvin::Platform::linux_x64: return "linux_x64";
            case tolvin::Platform::windows_x64: return "windows_x64";
            case tolvin::Platform::macos_x64: return "macos_x64";
            case tolvin::Platform::macos_arm64: return "macos_arm64";
        }
        return "unknown";
    }
};
