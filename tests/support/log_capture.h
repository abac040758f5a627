#pragma once

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tolvin::test
{
/** Records the messages (text only) and levels that reach a logger while the
    object lives. Attach it to a logger whose sink list is changed only on the
    calling thread (the message thread for "lua"). */
class LogCapture
{
public:
    struct Line
    {
        spdlog::level::level_enum level;
        std::string text;
        bool onMessageThread = false; ///< where the line reached the logger's sinks
        std::string sourceFile;       ///< the source location a line carries, if any
        int sourceLine = 0;
        std::string sourceFunction;
    };

    explicit LogCapture (spdlog::logger& logger);
    ~LogCapture();

    std::vector<Line> lines() const;
    /** All recorded texts, in order. */
    std::vector<std::string> texts() const;
    /** Whether some recorded text contains the fragment. */
    bool contains (const std::string& fragment) const;
    /** How many recorded texts contain the fragment. */
    int count (const std::string& fragment) const;
    /** Forgets the lines so far. */
    void clear();

private:
    class Sink;
    spdlog::logger& logger;
    std::shared_ptr<Sink> sink;
};

/** A LogCapture on the "lua" logger (message thread only). */
class LuaLogCapture : public LogCapture
{
public:
    LuaLogCapture();
};
} // namespace tolvin::test
