#include "tests/support/reference_screenshot.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

// The program opens the default view's folder project over its embedded fonts
// and logos, shown once its images arrived, and quits cleanly after the screenshot.
namespace
{
const tolvin::test::ReferenceScreenshot projectReference { juce::File { TOLVIN_PROJECT_REFERENCE },
                                                           juce::File { TOLVIN_PROJECT_FAILURES }, "embedded_project",
                                                           "cmake --build build --target project-reference" };

TEST (TolvinProject, ShowsTheDefaultViewAndQuitsCleanly)
{
    tolvin::test::TempFolder temp;
    const auto target = temp / "project.png";
    juce::ChildProcess program;
    ASSERT_TRUE (program.start (
        juce::StringArray { TOLVIN_PROJECT, TOLVIN_DEFAULT_VIEW, "--screenshot", target.getFullPathName() }));
    const auto output = program.readAllProcessOutput();
    program.waitForProcessToFinish (-1);

    EXPECT_EQ (program.getExitCode(), 0u) << output;
    EXPECT_EQ (output, "") << "a missing font or image is logged";
    const auto picture = juce::ImageFileFormat::loadFrom (target);
    ASSERT_TRUE (picture.isValid());
    tolvin::test::expectMatchesReference (picture, projectReference);
}
} // namespace
