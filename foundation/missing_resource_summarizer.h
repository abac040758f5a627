#pragma once

#include <juce_events/juce_events.h>

#include <string>
#include <vector>

namespace tolvin
{
/** Gathers the "could not be accessed" lines of one resource kind and logs
    them on "lua" at error level 100 ms after the last one: one by one when
    there are 10 or fewer, else as one summary line with the first 10.
    Message thread only. */
class MissingResourceSummarizer final : private juce::Timer
{
public:
    /** The kind names the resource in the singular: "image", "font", "audio sample". */
    explicit MissingResourceSummarizer (std::string kind);
    ~MissingResourceSummarizer() override;

    /** Adds one line and restarts the 100 ms wait. */
    void add (std::string message);

private:
    void timerCallback() override;

    const std::string kind;
    std::vector<std::string> messages;

    JUCE_DECLARE_NON_COPYABLE (MissingResourceSummarizer)
};
} // namespace tolvin
