#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Every test executable runs with JUCE initialised and the main thread as the
// message thread, the way the program itself runs.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // Child processes of death tests start afresh, so each one owns its
    // process-wide state (loggers, message manager).
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
