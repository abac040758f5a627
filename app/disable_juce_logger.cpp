/*
 * While it lives, messages sent to JUCE's current logger end in an empty method.
 */
#include "app/disable_juce_logger.h"

namespace tolvin
{
DisableJuceLogger::DisableJuceLogger()
{
    juce::Logger::setCurrentLogger (this);
}

DisableJuceLogger::~DisableJuceLogger()
{
    juce::Logger::setCurrentLogger (nullptr);
}

void DisableJuceLogger::logMessage (const juce::String&) {}
} // namespace tolvin
