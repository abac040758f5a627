#pragma once

#include <juce_core/juce_core.h>

namespace tolvin
{
/** A JUCE logger that drops every message: the program logs through its own
    loggers only. The program keeps one static instance, which installs itself
    as JUCE's current logger during static initialisation, before main runs.
    Not copyable. */
class DisableJuceLogger final : public juce::Logger
{
public:
    /** Becomes JUCE's current logger. */
    DisableJuceLogger();
    /** Leaves JUCE without a logger, so nothing points at this one any more. */
    ~DisableJuceLogger() override;

protected:
    void logMessage (const juce::String& message) override;

private:
    JUCE_DECLARE_NON_COPYABLE (DisableJuceLogger)
};
} // namespace tolvin
