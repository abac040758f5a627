#pragma once

#include <string>

namespace tolvin
{
/** Everything the signal handler writes that can be known in advance, formed at
    installation because the handler may not allocate. */
struct CrashReportTexts
{
    std::string reportPath;      ///< the crash report file
    std::string logPath;         ///< the log file the handler appends its lines to; empty for none
    std::string reportHeader;    ///< the report's first line, line end included
    std::string writingFileLine; ///< the log text naming the report file
};

/** Keeps the texts and registers the fatal-signal handlers. */
void installPlatformCrashHandler (CrashReportTexts texts);
} // namespace tolvin
