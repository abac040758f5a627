#include "net/part_file.h"

#include "tests/support/case_name.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

namespace tolvin::test
{
namespace
{
    enum class InTheWay
    {
        file,
        folderWithContent
    };

    struct InstallCase
    {
        const char* what;
        bool finishedExists;
        InTheWay destination;
        bool installed;
    };

    class InstallFinishedFile : public ::testing::TestWithParam<InstallCase>
    {
    };

    // Whatever stops the rename, the old destination is still there, whole:
    // it is replaced in one step or not at all, never deleted first.
    TEST_P (InstallFinishedFile, ReplacesTheDestinationInOneStepOrLeavesItWhole)
    {
        const auto& param = GetParam();
        TempFolder temp;
        const auto finished = temp / "file.bin.tmp";
        const auto destination = temp / "file.bin";
        if (param.finishedExists)
        {
            ASSERT_TRUE (finished.replaceWithText ("new"));
        }
        const auto kept = param.destination == InTheWay::file ? destination : destination.getChildFile ("inside");
        ASSERT_TRUE (kept.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (kept.replaceWithText ("old"));

        EXPECT_EQ (installFinishedFile (finished, destination), param.installed);

        EXPECT_EQ (kept.loadFileAsString(), param.installed ? "new" : "old");
        EXPECT_EQ (finished.existsAsFile(), param.finishedExists && ! param.installed);
    }

    INSTANTIATE_TEST_SUITE_P (
        Cases, InstallFinishedFile,
        ::testing::Values (InstallCase { "over an old file", true, InTheWay::file, true },
                           InstallCase { "without the finished file", false, InTheWay::file, false },
                           InstallCase { "onto a folder with content", true, InTheWay::folderWithContent, false }),
        NameFromWhat());
} // namespace
} // namespace tolvin::test
