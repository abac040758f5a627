#include "foundation/atomic_file_write.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace
{
using tolvin::test::TempFolder;

juce::StringArray childNames (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    names.sort (false);
    return names;
}

struct SiblingCase
{
    const char* target;
    std::vector<const char*> existing;
    const char* expected;
};

class TemporarySiblingNames : public ::testing::TestWithParam<SiblingCase>
{
};

TEST_P (TemporarySiblingNames, FirstFreeNameBesideTheTarget)
{
    TempFolder temp;
    for (const auto* name : GetParam().existing)
        ASSERT_TRUE ((temp / name).create().wasOk());

    const auto sibling = tolvin::createTemporarySibling (temp / GetParam().target);

    EXPECT_EQ (sibling, temp / GetParam().expected);
    EXPECT_TRUE (sibling.existsAsFile());
    EXPECT_EQ (sibling.getSize(), 0);
}

INSTANTIATE_TEST_SUITE_P (Names, TemporarySiblingNames,
                          ::testing::Values (SiblingCase { "settings.json", {}, ".settings_temp.json" },
                                             SiblingCase { "noextension", {}, ".noextension_temp" },
                                             SiblingCase { "archive.tar.gz", {}, ".archive.tar_temp.gz" },
                                             SiblingCase { ".profile", {}, "._temp.profile" },
                                             SiblingCase { "x.json", { ".x_temp.json" }, ".x_temp2.json" },
                                             SiblingCase {
                                                 "x.json", { ".x_temp.json", ".x_temp2.json" }, ".x_temp3.json" }));

TEST (TemporarySibling, MakesAMissingFolderAndFailsBelowAFile)
{
    TempFolder temp;
    EXPECT_EQ (tolvin::createTemporarySibling (temp / "a/b/c.json"), temp / "a/b/.c_temp.json");

    ASSERT_TRUE ((temp / "file").replaceWithText ("x"));
    EXPECT_EQ (tolvin::createTemporarySibling (temp / "file/c.json"), juce::File());
}

TEST (WriteTextFileAtomically, WritesUtf8WithoutBomAndKeepsLineEnds)
{
    TempFolder temp;
    const auto target = temp / "text.txt";
    constexpr char expected[] = "caf\xc3\xa9\nunix\r\nwindows\n";

    ASSERT_TRUE (tolvin::writeTextFileAtomically (target, juce::String::fromUTF8 (expected)).wasOk());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (target.loadFileAsData (bytes));
    EXPECT_EQ (bytes, juce::MemoryBlock (expected, sizeof (expected) - 1));
    EXPECT_EQ (childNames (temp.get()), juce::StringArray ("text.txt"));
}

TEST (WriteTextFileAtomically, ReplacesAnExistingFileKeepingItsPermissions)
{
    TempFolder temp;
    const auto target = temp / "prefs.json";
    ASSERT_TRUE (target.replaceWithText ("old"));
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0600), 0);

    ASSERT_TRUE (tolvin::writeTextFileAtomically (target, "new").wasOk());

    EXPECT_EQ (target.loadFileAsString(), "new");
    struct stat status
    {
    };
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_EQ (status.st_mode & 07777, 0600u);
}

TEST (WriteTextFileAtomically, CreatesTheFolderChainFirst)
{
    TempFolder temp;
    const auto target = temp / "one/two/three.json";

    ASSERT_TRUE (tolvin::writeTextFileAtomically (target, "{}").wasOk());
    EXPECT_EQ (target.loadFileAsString(), "{}");
}

TEST (WriteTextFileAtomically, UsesTheNextTemporaryNameWhenTheFirstIsTaken)
{
    TempFolder temp;
    const auto stale = temp / ".x_temp.json";
    ASSERT_TRUE (stale.replaceWithText ("stale"));

    ASSERT_TRUE (tolvin::writeTextFileAtomically (temp / "x.json", "fresh").wasOk());

    EXPECT_EQ ((temp / "x.json").loadFileAsString(), "fresh");
    EXPECT_EQ (stale.loadFileAsString(), "stale");
    EXPECT_EQ (childNames (temp.get()), juce::StringArray (".x_temp.json", "x.json"));
}

TEST (WriteTextFileAtomically, RefusesAnEmptyPathAndAFolderBelowAFile)
{
    TempFolder temp;
    ASSERT_TRUE ((temp / "file").replaceWithText ("x"));

    EXPECT_EQ (tolvin::writeTextFileAtomically (juce::File(), "x").getErrorMessage(), "Invalid file");
    EXPECT_EQ (tolvin::writeTextFileAtomically (temp / "file/x.json", "x").getErrorMessage(),
               "Failed to create temporary file");
}

TEST (WriteTextFileAtomically, GivesUpAfterRetriesWhenTheTargetCannotBeReplaced)
{
    TempFolder temp;
    // A folder that is not empty can never be replaced by a file.
    const auto target = temp / "busy";
    ASSERT_TRUE ((temp / "busy/inside").create().wasOk());

    const auto started = std::chrono::steady_clock::now();
    const auto result = tolvin::writeTextFileAtomically (target, "x");
    const auto elapsed = std::chrono::steady_clock::now() - started;

    EXPECT_EQ (result.getErrorMessage(), "Failed to replace file with temporary file");
    // Five attempts with a 100 ms pause after each.
    EXPECT_GE (elapsed, std::chrono::milliseconds (400));
    EXPECT_EQ (childNames (temp.get()), juce::StringArray ("busy"));
    EXPECT_TRUE ((temp / "busy/inside").existsAsFile());
}

TEST (WriteTextFileAtomically, ReadersSeeTheOldOrTheNewFileNeverAPart)
{
    TempFolder temp;
    const auto target = temp / "shared.txt";
    const std::string first (200'000, 'a');
    const std::string second (300'000, 'b');
    ASSERT_TRUE (tolvin::writeTextFileAtomically (target, first).wasOk());

    std::atomic<bool> writing { true };
    std::atomic<int> torn { 0 };
    std::thread reader (
        [&]
        {
            while (writing)
            {
                // Read through the open file alone: juce's reader also asks the path for the size.
                std::ifstream in (target.getFullPathName().toStdString(), std::ios::binary);
                const std::string seen { std::istreambuf_iterator<char> (in), {} };
                if (seen != first && seen != second)
                    ++torn;
            }
        });

    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE (tolvin::writeTextFileAtomically (target, i % 2 == 0 ? second : first).wasOk());

    writing = false;
    reader.join();
    EXPECT_EQ (torn, 0);
}

struct StreamCase
{
    const char* source;
    int position;
    const char* error; ///< empty for success
    const char* content;
};

class WriteStreamToFileAtomically : public ::testing::TestWithParam<StreamCase>
{
};

TEST_P (WriteStreamToFileAtomically, CopiesTheRestOfTheSourceOrKeepsTheOldFile)
{
    TempFolder temp;
    const auto& [text, position, error, content] = GetParam();
    const auto target = temp / "data.bin";
    ASSERT_TRUE (target.replaceWithText ("a longer old content"));
    juce::MemoryInputStream source (text, std::strlen (text), false);
    source.setPosition (position);

    EXPECT_EQ (tolvin::writeStreamToFileAtomically (target, source).getErrorMessage(), error);
    EXPECT_EQ (target.loadFileAsString(), content);
    EXPECT_EQ (childNames (temp.get()), juce::StringArray ("data.bin"));
}

// Nothing left to copy counts as a failure, so an exhausted source never empties a file.
INSTANTIATE_TEST_SUITE_P (
    Sources, WriteStreamToFileAtomically,
    ::testing::Values (StreamCase { "hello world", 6, "", "world" }, StreamCase { "abc", 0, "", "abc" },
                       StreamCase { "abc", 3, "Failed to create temporary file", "a longer old content" }));
} // namespace
