/*
 * Tests writing a file by filling a temporary sibling and then moving it over the target, so that
 * readers find either the old content or the new. The cases go from the choice of the temporary
 * name, through text, callback and stream writers, to failures and leftovers, and on to concurrent
 * readers and writers in threads and processes. Each works in its own TempFolder, and many finish
 * by listing that folder, because a temporary left behind would show up there. The checks depend
 * on POSIX calls for modes, links, file times and child processes.
 */
#include "foundation/atomic_file_write.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program; startWriteProbe passes it on so that the child
// inherits the environment.
extern char** environ;

namespace
{
using tolvin::test::TempFolder;

// Lists files and folders directly inside the folder, without descending. Directory order is
// unspecified, so the names are sorted to compare equal to a fixed list.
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
    // Names created before the call, to force the search past them.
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

// The name gets a leading dot, and "_temp" goes before the last extension, so "archive.tar.gz"
// becomes ".archive.tar_temp.gz". ".profile" counts as all extension with an empty stem, hence
// "._temp.profile". Taken names add a number starting at 2.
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
    // Compared as raw bytes, since loading as text could hide a byte order mark or changed line
    // ends. The size minus 1 leaves out the literal's terminating zero.
    EXPECT_EQ (bytes, juce::MemoryBlock (expected, sizeof (expected) - 1));
    EXPECT_EQ (childNames (temp.get()), juce::StringArray ("text.txt"));
}

TEST (WriteTextFileAtomically, ReplacesAnExistingFileKeepingItsPermissions)
{
    TempFolder temp;
    const auto target = temp / "prefs.json";
    ASSERT_TRUE (target.replaceWithText ("old"));
    // The target ends up being a different file, so its mode has to be carried over. 0600 differs
    // from the 0644 that a new file commonly gets, so a lost mode is noticed.
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0600), 0);

    ASSERT_TRUE (tolvin::writeTextFileAtomically (target, "new").wasOk());

    EXPECT_EQ (target.loadFileAsString(), "new");
    struct stat status
    {
    };
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &status), 0);
    // The mask drops the file type bits that st_mode also holds and keeps the permission, set-id
    // and sticky bits.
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
    // Written just now, during this run, so it counts as possibly in use and must survive; the
    // next test dates its leftovers an hour back to have them removed.
    ASSERT_TRUE (stale.replaceWithText ("stale"));

    ASSERT_TRUE (tolvin::writeTextFileAtomically (temp / "x.json", "fresh").wasOk());

    EXPECT_EQ ((temp / "x.json").loadFileAsString(), "fresh");
    EXPECT_EQ (stale.loadFileAsString(), "stale");
    EXPECT_EQ (childNames (temp.get()), juce::StringArray (".x_temp.json", "x.json"));
}

// Killed writers leave their temporaries; once a hundred names were taken so,
// every later write of the file would fail.
TEST (WriteTextFileAtomically, TemporariesLeftBeforeTheProgramStartedAreRemoved)
{
    TempFolder temp;
    const auto anHourAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    const auto outside = temp / "outside.txt";
    ASSERT_TRUE (outside.replaceWithText ("keep"));
    const auto link = temp / ".x_temp.json";
    ASSERT_TRUE (outside.createSymbolicLink (link, true));
    // The first entry is the access time and the second the modification time, each in whole
    // seconds with zero nanoseconds.
    const timespec old[2] { { anHourAgo.toMilliseconds() / 1000, 0 }, { anHourAgo.toMilliseconds() / 1000, 0 } };
    // AT_SYMLINK_NOFOLLOW dates the link itself; without it outside.txt would become old and the
    // link would still look new.
    ASSERT_EQ (::utimensat (AT_FDCWD, link.getFullPathName().toRawUTF8(), old, AT_SYMLINK_NOFOLLOW), 0);
    // The link above holds the name without a number, so 2 to 100 bring the taken names to exactly
    // one hundred.
    for (int number = 2; number <= 100; ++number)
    {
        const auto leftOver = temp.get().getChildFile (".x_temp" + juce::String (number) + ".json");
        ASSERT_TRUE (leftOver.replaceWithText ("left by a killed writer"));
        ASSERT_TRUE (leftOver.setLastModificationTime (anHourAgo));
    }

    ASSERT_TRUE (tolvin::writeTextFileAtomically (temp / "x.json", "fresh").wasOk());
    ASSERT_TRUE (tolvin::writeTextFileAtomically (temp / "x.json", "fresher").wasOk());

    EXPECT_EQ ((temp / "x.json").loadFileAsString(), "fresher");
    EXPECT_EQ (outside.loadFileAsString(), "keep");
    EXPECT_FALSE ((temp / ".x_temp.json").exists()) << "the old link was removed, not followed";
}

TEST (WriteTextFileAtomically, RefusesAnEmptyPathAndAFolderBelowAFile)
{
    TempFolder temp;
    ASSERT_TRUE ((temp / "file").replaceWithText ("x"));

    EXPECT_EQ (tolvin::writeTextFileAtomically (juce::File(), "x").getErrorMessage(), "Invalid file");
    // "file" is a regular file, so the folder needed for the temporary cannot be made.
    EXPECT_EQ (tolvin::writeTextFileAtomically (temp / "file/x.json", "x").getErrorMessage(),
               "Failed to create temporary file");
}

TEST (WriteTextFileAtomically, GivesUpAfterRetriesWhenTheTargetCannotBeReplaced)
{
    TempFolder temp;
    // A folder that is not empty can never be replaced by a file.
    const auto target = temp / "busy";
    // create() also makes the parent folder, which leaves "busy" as a folder with one file in it.
    ASSERT_TRUE ((temp / "busy/inside").create().wasOk());

    const auto started = std::chrono::steady_clock::now();
    const auto result = tolvin::writeTextFileAtomically (target, "x");
    const auto elapsed = std::chrono::steady_clock::now() - started;

    EXPECT_EQ (result.getErrorMessage(), "Failed to replace file with temporary file");
    // Five attempts with a 100 ms pause after each.
    EXPECT_GE (elapsed, std::chrono::milliseconds (400));
    // The temporary must be gone as well after giving up.
    EXPECT_EQ (childNames (temp.get()), juce::StringArray ("busy"));
    EXPECT_TRUE ((temp / "busy/inside").existsAsFile());
}

TEST (WriteTextFileAtomically, ReadersSeeTheOldOrTheNewFileNeverAPart)
{
    TempFolder temp;
    const auto target = temp / "shared.txt";
    // The two contents differ in both letter and length, so a cut-off file or a mix of the two
    // equals neither.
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
                // The empty braces make the end iterator. A target that is missing for a moment
                // would read as an empty string and count as torn too.
                const std::string seen { std::istreambuf_iterator<char> (in), {} };
                if (seen != first && seen != second)
                    ++torn;
            }
        });

    // Starts with the second text because the first is already in place, so each write changes the
    // content.
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE (tolvin::writeTextFileAtomically (target, i % 2 == 0 ? second : first).wasOk());

    // The reader loops until this is cleared, so the join would never return if it came first.
    writing = false;
    reader.join();
    EXPECT_EQ (torn, 0);
}

// Writers such as the meta file format write many small pieces and seek back to fill in a header.
TEST (WriteFileAtomically, SmallPiecesPastTheBufferAndASeekBackLandInOrder)
{
    TempFolder temp;
    const auto target = temp / "pieces.bin";
    std::string expected;
    // Each piece is 7 bytes, such as "piece0;", so the loop stops at 5715 pieces or 40005 bytes.
    // The running digit makes neighbouring pieces differ, which reveals swapped or lost ones.
    for (int i = 0; expected.size() < 40'000; ++i)
        expected += "piece" + std::to_string (i % 10) + ";";

    auto writePiecesThenHeader = [&expected] (juce::OutputStream& stream)
    {
        for (size_t at = 0; at < expected.size(); at += 7)
            if (! stream.write (expected.data() + at, std::min<size_t> (7, expected.size() - at)))
                return false;
        // Remembered so that the stream is left at its end after the header is filled in; any
        // failed step makes the callback return false.
        const auto end = stream.getPosition();
        return stream.setPosition (0) && stream.write ("HEAD", 4) && stream.setPosition (end);
    };

    ASSERT_TRUE (tolvin::writeFileAtomically (target, writePiecesThenHeader).wasOk());

    // The header overwrites "piec", so the file begins with "HEADe0;piece1;" and keeps its length.
    expected.replace (0, 4, "HEAD");
    EXPECT_EQ (target.loadFileAsString().toStdString(), expected);
}

struct PlantedLinkCase
{
    const char* name;
    const char* pointee; ///< null: the link dangles
};

class PlantedTemporaryLink : public ::testing::TestWithParam<PlantedLinkCase>
{
};

// Someone who can write the folder may leave a link at the temporary name;
// the write must neither follow it nor publish it as the target.
TEST_P (PlantedTemporaryLink, IsNeitherWrittenThroughNorRenamedOverTheTarget)
{
    TempFolder temp;
    const auto elsewhere = temp / "elsewhere.txt";
    if (GetParam().pointee != nullptr)
    {
        ASSERT_TRUE (elsewhere.replaceWithText (GetParam().pointee));
    }
    const auto link = temp / ".x_temp.json";
    // symlink does not need its destination to exist. In the dangling case, writing through the
    // link would create elsewhere.txt, which is checked at the end.
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    ASSERT_TRUE (tolvin::writeTextFileAtomically (temp / "x.json", "fresh").wasOk());

    struct stat status
    {
    };
    // lstat describes the path itself; stat would follow a link that had been moved over the
    // target and report a regular file.
    ASSERT_EQ (::lstat ((temp / "x.json").getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_TRUE (S_ISREG (status.st_mode));
    EXPECT_EQ ((temp / "x.json").loadFileAsString(), "fresh");
    EXPECT_TRUE (link.isSymbolicLink());
    if (GetParam().pointee != nullptr)
    {
        EXPECT_EQ (elsewhere.loadFileAsString(), GetParam().pointee);
    }
    else
    {
        EXPECT_FALSE (elsewhere.exists());
    }
}

INSTANTIATE_TEST_SUITE_P (Links, PlantedTemporaryLink,
                          ::testing::Values (PlantedLinkCase { "dangling", nullptr },
                                             PlantedLinkCase { "to_a_file", "keep" }),
                          [] (const auto& info) { return std::string (info.param.name); });

/** A writer process of its own: tools/write_probe. */
pid_t startWriteProbe (const juce::File& target, const std::string& label, int writes)
{
    // These strings own the argument text that argv points into, so the vector must not change
    // once the pointers are taken.
    std::vector<std::string> all { TOLVIN_WRITE_PROBE, target.getFullPathName().toStdString(), label,
                                   std::to_string (writes) };
    std::vector<char*> argv;
    for (auto& argument : all)
        argv.push_back (argument.data());
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back (nullptr);

    pid_t pid = 0;
    // posix_spawn returns 0 on success and an error number otherwise, which becomes -1 here. The
    // caller has to wait for a valid pid.
    return ::posix_spawn (&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

/** True when the text is a whole file of the probe: its first line "LABEL INDEX SIZE" and SIZE bytes in all. */
bool isWholeProbeFile (const std::string& text)
{
    std::istringstream header (text.substr (0, text.find ('\n')));
    std::string label;
    int index = -1;
    size_t size = 0;
    // The header's size must match the whole text and the rest must be nothing but x, so both a
    // short file and one mixed from two writers fail. Empty text fails at the label. Without a
    // newline the search starts at 0 and trips over the header itself.
    return static_cast<bool> (header >> label >> index >> size) && text.size() == size
           && text.find_first_not_of ('x', text.find ('\n') + 1) == std::string::npos;
}

TEST (WriteTextFileAtomically, WritersInTwoProcessesAllSucceedAndAReaderOnlySeesWholeFiles)
{
    TempFolder temp;
    const auto target = temp / "shared.txt";
    // The reader may look before either probe has written, so a valid file must exist already:
    // "first 0 16" and its newline are 11 bytes, and five x make 16.
    ASSERT_TRUE (tolvin::writeTextFileAtomically (target, "first 0 16\nxxxxx").wasOk());
    constexpr int writes = 1'000;

    std::vector<pid_t> writers;
    for (const auto* label : { "one", "two" })
        writers.push_back (startWriteProbe (target, label, writes));
    for (const auto pid : writers)
        ASSERT_GT (pid, 0);

    // Read until both writers have ended; keep the first few parts seen.
    std::vector<std::string> torn;
    std::vector<int> exitCodes;
    // Works on a copy, because ended writers are erased from it while writers.size() is still
    // needed for the exit code check.
    for (auto running = writers; ! running.empty();)
    {
        std::ifstream in (target.getFullPathName().toStdString(), std::ios::binary);
        // A file that cannot be opened also reads as empty; say which it was.
        const auto openError = in.is_open() ? 0 : errno;
        const std::string seen { std::istreambuf_iterator<char> (in), {} };
        if (! isWholeProbeFile (seen) && torn.size() < 5)
            torn.push_back (openError != 0 ? "not opened: " + std::string (std::strerror (openError))
                                           : std::to_string (seen.size()) + " bytes: " + seen.substr (0, 40));

        std::erase_if (running,
                       [&exitCodes] (pid_t pid)
                       {
                           int status = 0;
                           // WNOHANG returns at once while the child is still running, so reading
                           // goes on. A pid is erased as soon as it has been collected, so it is
                           // never waited for twice.
                           if (::waitpid (pid, &status, WNOHANG) != pid)
                               return false;
                           // A writer ended by a signal has no exit code and is recorded as -1,
                           // which fails the comparison with zeros.
                           exitCodes.push_back (WIFEXITED (status) ? WEXITSTATUS (status) : -1);
                           return true;
                       });
    }

    EXPECT_EQ (torn, std::vector<std::string>());
    EXPECT_EQ (exitCodes, std::vector<int> (writers.size(), 0));
    EXPECT_EQ (childNames (temp.get()), juce::StringArray ("shared.txt"));
}

struct StreamCase
{
    const char* source;
    // Offset the source is moved to before the copy; bytes ahead of it must not reach the file.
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
    // Longer than the new contents, so overwriting in place without shortening the file would
    // leave a visible tail.
    ASSERT_TRUE (target.replaceWithText ("a longer old content"));
    // The false makes the stream refer to the text without copying it, which works because the
    // literals outlive it.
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
