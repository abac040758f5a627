/*
 * Collects the text of error lines as they are logged and joins them on request, both under the
 * sink's one mutex.
 */
#include "tools/project/logged_errors.h"

namespace tolvin::project_tool
{
juce::String LoggedErrors::getText()
{
    // The base class locks only around its own entry points, so this one locks for itself.
    const std::lock_guard guard (mutex_);
    return lines.joinIntoString ("\n");
}

void LoggedErrors::sink_it_ (const spdlog::details::log_msg& message)
{
    if (message.level < spdlog::level::err)
        return;
    lines.add (juce::String::fromUTF8 (message.payload.data(), static_cast<int> (message.payload.size())));
}
} // namespace tolvin::project_tool
