#pragma once

#include <juce_core/juce_core.h>
#include <spdlog/sinks/base_sink.h>

#include <mutex>

namespace tolvin::project_tool
{
/** A log sink that keeps the text of every error line it receives, for the
    window that shows why a project did not load. Any thread. */
class LoggedErrors final : public spdlog::sinks::base_sink<std::mutex>
{
public:
    /** The error lines so far, oldest first, one a line. */
    juce::String getText();

private:
    void sink_it_ (const spdlog::details::log_msg& message) override;
    void flush_() override {}

    juce::StringArray lines;
};
} // namespace tolvin::project_tool
