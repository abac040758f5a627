/*
 * Keeps copies of the messages sent to the Lua logger by attaching a spdlog sink for as long as
 * the object lives. Logging writes into the sink under its mutex, and the queries work on a
 * snapshot taken under the same mutex.
 */
#include "tests/gui/captured_lua_log.h"

#include "foundation/logging.h"

#include <algorithm>

namespace tolvin::test
{
class CapturedLuaLog::Sink final : public spdlog::sinks::base_sink<std::mutex>
{
public:
    struct Entry
    {
        spdlog::level::level_enum level;
        std::string text;
    };

    std::vector<Entry> entries()
    {
        std::lock_guard lock (mutex_);
        return recorded;
    }

    void clear()
    {
        std::lock_guard lock (mutex_);
        recorded.clear();
    }

protected:
    // The spdlog base class calls this with mutex_ already held. Locking it here again would
    // deadlock, as std::mutex is not recursive.
    void sink_it_ (const spdlog::details::log_msg& message) override
    {
        // The payload is a view into the logger's buffer that ends with the call, so the text is
        // copied.
        recorded.push_back ({ message.level, std::string (message.payload.begin(), message.payload.end()) });
    }

    void flush_() override {}

private:
    std::vector<Entry> recorded;
};

CapturedLuaLog::CapturedLuaLog() : sink (std::make_shared<Sink>())
{
    addLuaLogSink (sink);
}

CapturedLuaLog::~CapturedLuaLog()
{
    removeLuaLogSink (sink);
}

std::vector<std::string> CapturedLuaLog::texts() const
{
    std::vector<std::string> result;
    for (const auto& entry : sink->entries())
        result.push_back (entry.text);
    return result;
}

std::vector<std::string> CapturedLuaLog::warnings() const
{
    std::vector<std::string> result;
    for (const auto& entry : sink->entries())
        if (entry.level == spdlog::level::warn)
            result.push_back (entry.text);
    return result;
}

bool CapturedLuaLog::contains (const std::string& fragment) const
{
    const auto all = texts();
    // An empty fragment matches as soon as anything is recorded, and nothing matches in an empty
    // log.
    return std::any_of (all.begin(), all.end(),
                        [&] (const std::string& text) { return text.find (fragment) != std::string::npos; });
}

void CapturedLuaLog::clear()
{
    sink->clear();
}
} // namespace tolvin::test
