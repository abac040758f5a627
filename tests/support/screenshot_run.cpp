/*
 * Launches the tool in the constructor, so it runs while the test goes on, and gathers what it
 * left in finish. A failed start is only noted as text; finish then reports it with exit code -1.
 */
#include "tests/support/screenshot_run.h"

#include <gtest/gtest.h>

namespace tolvin::test
{
ScreenshotRun::ScreenshotRun (const juce::File& tool, const juce::File& script, const juce::File& targetFile,
                              const juce::StringArray& extraArguments)
    : target (targetFile)
{
    juce::StringArray arguments { tool.getFullPathName(), script.getFullPathName(), "--screenshot",
                                  target.getFullPathName() };
    arguments.addArray (extraArguments);
    if (! process.start (arguments))
        failure = "cannot start " + arguments.joinIntoString (" ");
}

Screenshot ScreenshotRun::finish()
{
    if (failure.isNotEmpty())
        return { -1, failure, {} };
    Screenshot shot;
    // Read before waiting: a child that fills the pipe would block, and the wait would never end.
    shot.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (-1);
    shot.exitCode = static_cast<int> (process.getExitCode());
    // A missing or unreadable file gives an invalid image here.
    shot.picture = juce::ImageFileFormat::loadFrom (target);
    return shot;
}

juce::Image ScreenshotRun::finishCleanly()
{
    const auto shot = finish();
    EXPECT_EQ (shot.exitCode, 0) << shot.output;
    EXPECT_EQ (shot.output, "") << "a missing font or image is only logged";
    EXPECT_TRUE (shot.picture.isValid());
    return shot.picture;
}
} // namespace tolvin::test
