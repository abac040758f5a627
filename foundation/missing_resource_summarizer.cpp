/*
 * Each added line is stored and restarts one timer, so a burst is logged only once 100 ms pass
 * without another line, in a form that depends on its size.
 */
#include "foundation/missing_resource_summarizer.h"

#include "foundation/logging.h"

namespace tolvin
{
namespace
{
    constexpr int quietPeriodMs = 100;
    constexpr std::size_t linesShownOneByOne = 10;
} // namespace

MissingResourceSummarizer::MissingResourceSummarizer (std::string resourceKind) : kind (std::move (resourceKind)) {}

MissingResourceSummarizer::~MissingResourceSummarizer()
{
    // Stopped before the members go, so no callback can reach them; lines still waiting are not
    // logged.
    stopTimer();
}

void MissingResourceSummarizer::add (std::string message)
{
    messages.push_back (std::move (message));
    startTimer (quietPeriodMs);
}

void MissingResourceSummarizer::timerCallback()
{
    stopTimer();
    const auto burst = std::move (messages);
    messages.clear();

    if (burst.size() <= linesShownOneByOne)
    {
        for (const auto& message : burst)
            logLua (logErr, message);
        return;
    }

    std::string firstLines;
    // More than 10 lines exist here, so the index stays in range.
    for (std::size_t i = 0; i < linesShownOneByOne; ++i)
        firstLines += burst[i] + "\n";
    luaError ("{} {}s could not be accessed.\nShowing the first 10:\n{}[...]", burst.size(), kind, firstLines);
}
} // namespace tolvin
