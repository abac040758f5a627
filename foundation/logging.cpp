/*
 * Builds four named loggers and connects them to the log file and, on request, the console.
 * initialiseLogging puts one duplicate filter in front of both outputs and attaches it to general,
 * cloud and lua; contentpack gets the console sink alone. It must run before the other logging
 * calls, because a logger without sinks writes nothing. logLua moves its lines to the message
 * thread, so that logger is used from one thread.
 */
#include "foundation/logging.h"

#include "foundation/async_call.h"
#include "foundation/build_info.h"
#include "foundation/platform_cpu_info.h"

#include <juce_events/juce_events.h>
#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/sinks/dup_filter_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace tolvin
{
namespace
{
    constexpr std::size_t maxLogFileBytes = 1'000'000;
    constexpr std::size_t rotatedLogFiles = 5;
    // The duplicate filter drops a repeated text this long after the last line it let through.
    constexpr std::chrono::microseconds duplicateWindow { 10'000'000 };

    /** One logger per name, made on first use, with no sinks and outside
        spdlog's registry; it lives until the program ends. */
    template <const char* name>
    spdlog::logger& namedLogger()
    {
        static const auto logger = std::make_shared<spdlog::logger> (name);
        return *logger;
    }

    constexpr char generalName[] = "general";
    constexpr char cloudName[] = "cloud";
    constexpr char luaName[] = "lua";
    constexpr char contentPackName[] = "contentpack";
} // namespace

spdlog::logger& getGeneralLogger()
{
    return namedLogger<generalName>();
}
spdlog::logger& getCloudLogger()
{
    return namedLogger<cloudName>();
}
spdlog::logger& getLuaLogger()
{
    return namedLogger<luaName>();
}
spdlog::logger& contentPackLogger()
{
    return namedLogger<contentPackName>();
}

std::shared_ptr<spdlog::sinks::sink> initialiseLogging (const juce::File& logFile, int level, bool console,
                                                        const std::string& consolePattern)
{
    const auto spdLevel = static_cast<spdlog::level::level_enum> (level);
    // Only these two take the given level: with 3, an info line is dropped here, while lua and
    // contentpack keep spdlog's default level.
    for (auto* logger : { &getGeneralLogger(), &getCloudLogger() })
    {
        logger->set_level (spdLevel);
        logger->flush_on (spdlog::level::err);
    }
    getLuaLogger();
    contentPackLogger();

    logFile.getParentDirectory().createDirectory();
    const auto path = logFile.getFullPathName().toStdString();

    // The filter compares the text only, across all its loggers: the same line at 0, 4 and 11
    // seconds is written at 0 and 11. A different line in between lets the repeat through.
    auto duplicateFilter = std::make_shared<spdlog::sinks::dup_filter_sink_mt> (duplicateWindow);

    try
    {
        // Rotation keeps the current file plus five older ones, about 6 MB in all; the final false
        // continues an existing file at start-up instead of rotating it.
        duplicateFilter->add_sink (
            std::make_shared<spdlog::sinks::rotating_file_sink_mt> (path, maxLogFileBytes, rotatedLogFiles, false));
    }
    catch (const std::exception&)
    {
        // No logger has a sink yet, so the message goes straight to stdout, and start-up goes on
        // without the file.
        std::fputs ("Opening log file failed!!!", stdout);
        std::fflush (stdout);
    }

    if (console)
    {
        auto consoleSink = std::make_shared<spdlog::sinks::ansicolor_stdout_sink_mt>();
        if (! consolePattern.empty())
            consoleSink->set_pattern (consolePattern);
        contentPackLogger().sinks().push_back (consoleSink);
        duplicateFilter->add_sink (consoleSink);
    }

    addLuaLogSink (duplicateFilter);
    getGeneralLogger().sinks().push_back (duplicateFilter);
    getCloudLogger().sinks().push_back (duplicateFilter);
    return duplicateFilter;
}

void logStartBanner (const juce::String& applicationId, const juce::String& version, const juce::String& commitId,
                     const juce::String& buildTimestamp)
{
    auto& general = getGeneralLogger();
    // The finished text is passed as a plain message, so braces in an argument are not read as
    // placeholders.
    general.info (fmt::format ("Start: {} v{} (engine v{})", applicationId, version, build::engineVersion));
    general.info (fmt::format ("Build: {} [{}], {}", commitId, buildTimestamp, currentPlatform));
    general.info (fmt::format ("OS: {}", juce::SystemStats::getOperatingSystemName()));

    const auto cpu = readCpuIdentity();
    general.info (fmt::format ("CPU: {}, {}", cpu.vendor, cpu.brand));

    // Info lines stay below the err threshold of flush_on, so they are flushed by hand.
    general.flush();
    getCloudLogger().flush();
}

void addLuaLogSink (std::shared_ptr<spdlog::sinks::sink> sink)
{
    getLuaLogger().sinks().push_back (std::move (sink));
}

void removeLuaLogSink (const std::shared_ptr<spdlog::sinks::sink>& sink)
{
    auto& sinks = getLuaLogger().sinks();
    sinks.erase (std::remove (sinks.begin(), sinks.end(), sink), sinks.end());
}

void logLua (int level, std::string_view message)
{
    const auto spdLevel = static_cast<spdlog::level::level_enum> (level);

    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        getLuaLogger().log (spdLevel, message);
        return;
    }

    // The viewed characters may be gone when the posted call runs, so the text is copied first.
    callAsync ([spdLevel, text = std::make_unique<std::string> (message)] { getLuaLogger().log (spdLevel, *text); });
}

void logWarning (LoggerId logger, std::string_view message)
{
    detail::loggerFor (logger).warn (message);
}

spdlog::logger& detail::loggerFor (LoggerId id)
{
    return id == LoggerId::cloud ? getCloudLogger() : getGeneralLogger();
}
} // namespace tolvin
