/*
 * Attaches a sink of its own to the "lua" logger for the life of the capture object and keeps a
 * copy of every message that arrives. The constructor registers the sink and the destructor takes
 * the same pointer out again; in between, the readers cast that pointer back to reach the
 * collected vector.
 */
#include "tests/support/lua_log_capture.h"

#include "foundation/logging.h"

#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>

namespace tolvin::test
{
namespace
{
    // The null mutex leaves logging and reading unsynchronised, so both must stay on one thread.
    class CollectingSink : public spdlog::sinks::base_sink<spdlog::details::null_mutex>
    {
    public:
        std::vector<LuaLogLine> lines;

    protected:
        void sink_it_ (const spdlog::details::log_msg& message) override
        {
            // The payload is a view that the logger owns, so it is copied. The source pointers are
            // null for a call without a location, and a std::string cannot be built from null.
            lines.push_back ({static_cast<int> (message.level),
                              std::string (message.payload.begin(), message.payload.end()),
                              message.source.filename != nullptr ? message.source.filename : "", message.source.line,
                              message.source.funcname != nullptr ? message.source.funcname : ""});
        }
        void flush_() override {}
    };

    CollectingSink& collecting (const std::shared_ptr<spdlog::sinks::sink>& sink)
    {
        // The cast holds because the constructor below fills the pointer with a CollectingSink and
        // nothing replaces it.
        return static_cast<CollectingSink&> (*sink);
    }
} // namespace

LuaLogCapture::LuaLogCapture() : sink (std::make_shared<CollectingSink>())
{
    addLuaLogSink (sink);
}

LuaLogCapture::~LuaLogCapture()
{
    removeLuaLogSink (sink);
}

const std::vector<LuaLogLine>& LuaLogCapture::lines() const
{
    // This is the live vector, not a copy: later messages and clear() change it.
    return collecting (sink).lines;
}

std::vector<std::string> LuaLogCapture::texts() const
{
    std::vector<std::string> result;
    for (const auto& line : lines())
        result.push_back (line.text);
    return result;
}

void LuaLogCapture::clear()
{
    collecting (sink).lines.clear();
}
} // namespace tolvin::test
