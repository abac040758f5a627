/*
 * Chooses the helper's log file and attaches one rotating file sink to both the general and the
 * cloud logger, so their lines share a file. Choosing the path touches no disk;
 * initialiseHelperLogging creates the folder and opens the file.
 */
#include "helper/helper_logging.h"

#include "foundation/file_helpers.h"
#include "foundation/known_folders.h"
#include "foundation/logging.h"

#include <spdlog/sinks/rotating_file_sink.h>

#include <cstdio>

namespace tolvin
{
namespace
{
    constexpr std::size_t maxLogFileBytes = 1'000'000;
    constexpr std::size_t rotatedLogFiles = 5;
    constexpr const char* systemLogFolder = "/var/log/tolvin";
} // namespace

juce::File getHelperLogFile (bool elevated)
{
    const auto folder = elevated ? juce::File (systemLogFolder).getChildFile (helperApplicationId)
                                 : getLogDirectory (helperApplicationId);
    return childOfFolder (folder, "log.log");
}

std::shared_ptr<spdlog::sinks::sink> initialiseHelperLogging (const juce::File& logFile)
{
    for (auto* logger : { &getGeneralLogger(), &getCloudLogger() })
    {
        // Set before the file is tried, so level and flushing apply even if opening fails.
        logger->set_level (spdlog::level::info);
        logger->flush_on (spdlog::level::err);
    }

    std::shared_ptr<spdlog::sinks::sink> sink;
    try
    {
        // Throwing sends a missing folder down the same path as spdlog's own exception when the
        // file cannot be opened.
        if (logFile == juce::File() || createDirectoryRecursively (logFile.getParentDirectory()).failed())
            throw std::runtime_error ("no log folder");
        // The _mt sink locks itself, which two loggers sharing it need. The final false keeps an
        // existing file open for appending instead of rotating it at start.
        sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt> (logFile.getFullPathName().toStdString(),
                                                                       maxLogFileBytes, rotatedLogFiles, false);
    }
    catch (const std::exception&)
    {
        std::fputs ("Opening log file failed!!!\n", stderr);
        return nullptr;
    }

    // Adds without replacing, so a second run would write each line twice. The sink list has no
    // lock, so no other thread may be logging yet.
    getGeneralLogger().sinks().push_back (sink);
    getCloudLogger().sinks().push_back (sink);
    return sink;
}

void flushLoggers()
{
    getGeneralLogger().flush();
    getCloudLogger().flush();
}
} // namespace tolvin
