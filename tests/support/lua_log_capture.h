#pragma once

#include <spdlog/sinks/sink.h>

#include <memory>
#include <string>
#include <vector>

namespace tolvin::test
{
/** One line that reached the "lua" logger. */
struct LuaLogLine
{
    int level;
    std::string text;
    std::string sourceFile;
    int sourceLine;
    std::string sourceFunction;
};

/** Collects what the "lua" logger writes while it exists (message thread only). */
class LuaLogCapture
{
public:
    LuaLogCapture();
    ~LuaLogCapture();

    /** Every line so far, in order. */
    const std::vector<LuaLogLine>& lines() const;
    /** The texts of every line so far. */
    std::vector<std::string> texts() const;
    /** Forgets the lines so far. */
    void clear();

private:
    std::shared_ptr<spdlog::sinks::sink> sink;
};
} // namespace tolvin::test
