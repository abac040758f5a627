/*
 * Checks that a DisableJuceLogger is JUCE's current logger while it lives and leaves none set
 * afterwards, which is why the test puts back the logger it found.
 */
#include "app/disable_juce_logger.h"

#include <gtest/gtest.h>

#include <optional>

namespace tolvin
{
namespace
{
    TEST (DisableJuceLogger, IsJuceLoggerWhileItLivesAndLeavesNoneBehind)
    {
        juce::Logger* const before = juce::Logger::getCurrentLogger();
        std::optional<DisableJuceLogger> logger;
        logger.emplace();
        EXPECT_EQ (juce::Logger::getCurrentLogger(), &*logger);
        juce::Logger::writeToLog ("dropped");

        logger.reset();
        EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr);
        juce::Logger::setCurrentLogger (before);
    }
} // namespace
} // namespace tolvin
