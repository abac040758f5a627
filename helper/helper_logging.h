#pragma once

#include <juce_core/juce_core.h>
#include <spdlog/sinks/sink.h>

#include <memory>

namespace tolvin
{
/** The helper's application id, which names its log folder. */
inline constexpr const char* helperApplicationId = "app.tolvin.TolvinVeskHelper";

/** The helper's current log file "log.log": elevated under the system's log
    folder ("/var/log/tolvin/<id>"), else in the user's own log folder
    (getLogDirectory of the helper's id). Creates nothing. */
juce::File getHelperLogFile (bool elevated);

/** Sets "general" and "cloud" to level info, flushing at error, and gives
    both one rotating file sink on the file (1,000,000 bytes, 5 rotated files,
    spdlog's default pattern), its folder made first. A file that cannot be
    opened is said on standard error and the loggers stay without a sink.
    Returns the sink, or nothing. Run once, at start-up. */
std::shared_ptr<spdlog::sinks::sink> initialiseHelperLogging (const juce::File& logFile);

/** Flushes "general", then "cloud". Any thread. */
void flushLoggers();
} // namespace tolvin
