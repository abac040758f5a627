/*
 * Records what a spdlog logger emits while a LogCapture exists, by adding a sink to the logger and
 * taking it out again on destruction. The queries work on a copy of the recorded lines, so they
 * hold the sink's lock only while copying.
 */
#include "tests/support/log_capture.h"

#include "foundation/logging.h"

#include <juce_events/juce_events.h>

#include <algorithm>

namespace tolvin::test
{
class LogCapture::Sink final : public spdlog::sinks::base_sink<std::mutex>
{
public:
    std::vector<Line> copy()
    {
        // base_sink holds this same mutex while it calls sink_it_, so a copy never sees a line
        // half added. sink_it_ itself must not lock it again.
        const std::scoped_lock guard (mutex_);
        return recorded;
    }

    void clear()
    {
        const std::scoped_lock guard (mutex_);
        recorded.clear();
    }

protected:
    void sink_it_ (const spdlog::details::log_msg& message) override
    {
        // The payload is a view that is only valid during the call, hence the copied string. The
        // message thread check describes the thread that runs the sink. Messages logged without a
        // source location have null names, stored as empty strings.
        recorded.push_back ({ message.level, std::string (message.payload.data(), message.payload.size()),
                              juce::MessageManager::existsAndIsCurrentThread(),
                              message.source.filename != nullptr ? message.source.filename : "", message.source.line,
                              message.source.funcname != nullptr ? message.source.funcname : "" });
    }

    void flush_() override {}

private:
    std::vector<Line> recorded;
};

LogCapture::LogCapture (spdlog::logger& l) : logger (l), sink (std::make_shared<Sink>())
{
    // The sink list has no lock of its own, so no other thread may log while a capture starts or
    // ends.
    logger.sinks().push_back (sink);
}

LogCapture::~LogCapture()
{
    auto& sinks = logger.sinks();
    sinks.erase (std::remove (sinks.begin(), sinks.end(), sink), sinks.end());
}

std::vector<LogCapture::Line> LogCapture::lines() const
{
    return sink->copy();
}

std::vector<std::string> LogCapture::texts() const
{
    std::vector<std::string> result;
    for (const auto& line : sink->copy())
        result.push_back (line.text);
    return result;
}

void LogCapture::clear()
{
    sink->clear();
}

bool LogCapture::contains (const std::string& fragment) const
{
    return count (fragment) > 0;
}

int LogCapture::count (const std::string& fragment) const
{
    const auto all = texts();
    // Counts lines, not occurrences: a line holding the fragment twice adds 1, and an empty
    // fragment matches every line.
    return static_cast<int> (std::count_if (
        all.begin(), all.end(), [&] (const std::string& text) { return text.find (fragment) != std::string::npos; }));
}
LuaLogCapture::LuaLogCapture() : LogCapture (getLuaLogger()) {}
} // namespace tolvin::test
