#include "foundation/crash_handler.h"

#include "foundation/file_helpers.h"
#include "foundation/logging.h"
#include "foundation/platform_crash_handler.h"

#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>

namespace tolvin
{
namespace
{
    constexpr const char* localTimeFormat = "%Y-%m-%d-%H.%M.%S";
    // The report is the text the handler writes (signal, address, backtrace), not a minidump.
    constexpr const char* reportExtension = ".txt";

    // Set once, by the first successful installation; message thread only.
    juce::File& installedReportFile()
    {
        static juce::File file;
        return file;
    }

    juce::String composeReportName (const juce::String& name, const juce::String& version,
                                    const juce::String& buildCommit, const juce::String& buildTime)
    {
        return name + "_v" + version + "_" + buildCommit + "-" + buildTime + "_"
               + juce::Time::getCurrentTime().formatted (localTimeFormat) + reportExtension;
    }

    // The handler cannot use the logger, so it appends its lines to the file that
    // "general" writes to, found through the duplicate filter in front of it.
    std::string findGeneralLogFile()
    {
        for (const auto& sink : getGeneralLogger().sinks())
            if (const auto filter = std::dynamic_pointer_cast<spdlog::sinks::dist_sink_mt> (sink))
                for (const auto& child : filter->sinks())
                    if (const auto file = std::dynamic_pointer_cast<spdlog::sinks::rotating_file_sink_mt> (child))
                        return file->filename();
        return {};
    }
} // namespace

void installCrashHandler (const juce::File& folder, const juce::String& name, const juce::String& version,
                          const juce::String& buildCommit, const juce::String& buildTime)
{
    if (installedReportFile() != juce::File())
        return;

    if (! folder.exists() && createDirectoryRecursively (folder).failed())
    {
        logError ("Failed to create crash handler log folder at  {}", folder.getFullPathName());
        return;
    }

    const auto reportFile = folder.getChildFile (composeReportName (name, version, buildCommit, buildTime));
    const auto reportPath = reportFile.getFullPathName();

    installPlatformCrashHandler (
        { reportPath.toStdString(), findGeneralLogFile(),
          fmt::format ("Crash report of {} v{} ({}, {})\n", name, version, buildCommit, buildTime),
          fmt::format ("Writing minidump file to {}", reportPath) });
    installedReportFile() = reportFile;

    getGeneralLogger().info (fmt::format ("Crash handler installed to {}", reportPath));
    getGeneralLogger().flush();
    getCloudLogger().flush();
}
} // namespace tolvin
