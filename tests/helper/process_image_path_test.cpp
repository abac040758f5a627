/*
 * Starts copies of a long-sleeping program and asks for the path of each child's running image by
 * its process ID. A table of cases changes the file on disk between the start and the query, and
 * the shared test body expects a path only where the started file is still in its place. A
 * separate test kills and reaps the child first and expects ENOENT.
 */
#include "helper/process_image_path.h"

#include "tests/helper/running_program.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <functional>

namespace tolvin
{
namespace
{
    const juce::File sleepProgram ("/bin/sleep");

    struct ImagePathCase
    {
        const char* name;
        const char* fileName;
        /** What happens to the started file while the process runs. */
        std::function<void (const juce::File&)> afterStart;
        // Whether the query must succeed. Where it is false, the result must name a failed step
        // and no path is compared.
        bool found;
    };

    class ProcessImagePathTest : public ::testing::TestWithParam<ImagePathCase>
    {
    };

    TEST_P (ProcessImagePathTest, NamesOnlyAnExecutableStillAtItsPath)
    {
        // Declared before the child, so that the child is killed and reaped before the folder
        // object goes.
        const test::TempFolder folder;
        const auto program = test::copyProgram (sleepProgram, folder / GetParam().fileName);
        test::RunningProgram running (program, { "1000" });
        GetParam().afterStart (program);
        const auto image = getProcessImagePath (running.processId());

        EXPECT_EQ (image.succeeded(), GetParam().found) << image.failedStep;
        if (GetParam().found)
            EXPECT_EQ (image.executable.getFullPathName(), program.getFullPathName());
        else
            EXPECT_FALSE (image.failedStep.empty());
    }

    INSTANTIATE_TEST_SUITE_P (
        Cases, ProcessImagePathTest,
        ::testing::Values (
            ImagePathCase { "unchanged", "client", [] (const juce::File&) {}, true },
            // The kernel's own marker of a deleted file, here part of a real name.
            ImagePathCase { "named_like_a_deleted_file", "client (deleted)", [] (const juce::File&) {}, true },
            ImagePathCase { "deleted", "client", [] (const juce::File& file) { file.deleteFile(); }, false },
            ImagePathCase { "replaced_by_another_file", "client",
                            [] (const juce::File& file)
                            {
                                const auto other = file.getSiblingFile ("other");
                                other.replaceWithText ("not what runs");
                                // A file exists at the path again, but it is not the one the
                                // process was started from.
                                other.moveFileTo (file);
                            },
                            false }),
        [] (const auto& info) { return std::string (info.param.name); });

    TEST (ProcessImagePath, AProcessThatHasEndedHasNone)
    {
        test::RunningProgram running (sleepProgram, { "1000" });
        // Taken before kill(), which resets the stored ID to -1.
        const auto processId = running.processId();
        running.kill();

        const auto image = getProcessImagePath (processId);

        EXPECT_FALSE (image.succeeded());
        EXPECT_EQ (image.errorCode, ENOENT);
    }
} // namespace
} // namespace tolvin
