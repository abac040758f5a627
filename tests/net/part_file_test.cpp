/*
 * Exercises two file operations in a real temporary folder: moving a finished file over its
 * destination, and opening a part file at a given position. Each has a table of cases whose
 * obstacles are real ones, such as a missing source, a folder in the way or a symbolic link.
 * Besides the returned result, the tests check what is left on disk, so a failure that damages a
 * file is caught as well.
 */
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
        // The content gives the test something to read back, which shows that the folder was not
        // emptied to make room.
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
        // The file whose text is followed: the destination itself, or a file inside it when the
        // destination is a folder.
        const auto kept = param.destination == InTheWay::file ? destination : destination.getChildFile ("inside");
        // For a plain file this is the temporary folder, which exists already; for the other case
        // it creates the destination as a folder.
        ASSERT_TRUE (kept.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (kept.replaceWithText ("old"));

        EXPECT_EQ (installFinishedFile (finished, destination), param.installed);

        EXPECT_EQ (kept.loadFileAsString(), param.installed ? "new" : "old");
        // A successful install moves the finished file away, while a failed one leaves it for
        // another try. Onto a folder with content, true and not false gives true: it is still
        // there.
        EXPECT_EQ (finished.existsAsFile(), param.finishedExists && ! param.installed);
    }

    INSTANTIATE_TEST_SUITE_P (
        Cases, InstallFinishedFile,
        ::testing::Values (InstallCase { "over an old file", true, InTheWay::file, true },
                           InstallCase { "without the finished file", false, InTheWay::file, false },
                           InstallCase { "onto a folder with content", true, InTheWay::folderWithContent, false }),
        NameFromWhat());

    struct OpenCase
    {
        const char* what;
        const char* path;
        // The length kept from an existing file, and the place where writing goes on.
        std::int64_t position;
        PartFile::Failure failure;
    };

    class OpenPartFile : public ::testing::TestWithParam<OpenCase>
    {
    };

    // Beside the temporary folder: "file" is a file, "link" a link to it, "folder" a folder.
    TEST_P (OpenPartFile, MakesAMissingFolderAndNamesTheStepThatFailed)
    {
        const auto& param = GetParam();
        TempFolder temp;
        ASSERT_TRUE ((temp / "file").replaceWithText ("0123456789"));
        ASSERT_TRUE ((temp / "file").createSymbolicLink (temp / "link", true));
        ASSERT_TRUE ((temp / "folder").createDirectory().wasOk());
        const auto target = temp / param.path;

        const auto opening = PartFile::open (target, param.position, 16);

        EXPECT_EQ (opening.failure, param.failure);
        EXPECT_EQ (opening.file != nullptr, param.failure == PartFile::Failure::none);
        // Position 4 keeps "0123" of the ten characters. In the link case the full text shows that
        // opening did not cut the file through the link.
        EXPECT_EQ ((temp / "file").loadFileAsString(), param.path == std::string ("file") ? "0123" : "0123456789")
            << "only the opened file is cut";
        // The cases that expect a failure end here, as there is no file to write to.
        if (opening.file == nullptr)
            return;
        ASSERT_TRUE (opening.file->write ("ab", 2));
        ASSERT_TRUE (opening.file->close());
        // Shows that writing starts at the position: 4 + 2 gives 6 bytes for the cut file, 0 + 2
        // gives 2 for the new one.
        EXPECT_EQ (target.getSize(), param.position + 2);
    }

    // Each failing row is stopped at a different point: a parent that is a file stops the folder's
    // creation, a link or a folder stops the opening, and -1 fails only at positioning, since
    // "new.tmp" itself can be opened.
    INSTANTIATE_TEST_SUITE_P (
        Cases, OpenPartFile,
        ::testing::Values (OpenCase { "a file cut at the position", "file", 4, PartFile::Failure::none },
                           OpenCase { "a new file in missing folders", "a/b/part.tmp", 0, PartFile::Failure::none },
                           OpenCase { "below a file", "file/part.tmp", 0, PartFile::Failure::creatingFolder },
                           OpenCase { "a link", "link", 0, PartFile::Failure::opening },
                           OpenCase { "a folder", "folder", 0, PartFile::Failure::opening },
                           OpenCase { "before the start", "new.tmp", -1, PartFile::Failure::positioning }),
        NameFromWhat());
} // namespace
} // namespace tolvin::test
