#pragma once

#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tolvin::test
{
/** Collects what is logged on the "lua" logger while it exists. */
class CapturedLuaLog
{
public:
    CapturedLuaLog();
    ~CapturedLuaLog();

    /** The texts logged so far, in order. */
    std::vector<std::string> texts() const;
    /** The warning-level texts logged so far, in order. */
    std::vector<std::string> warnings() const;
    /** Whether some text contains the fragment. */
    bool contains (const std::string& fragment) const;
    /** Forgets what was logged. */
    void clear();

private:
    class Sink;
    std::shared_ptr<Sink> sink;
};
} // namespace tolvin::test
