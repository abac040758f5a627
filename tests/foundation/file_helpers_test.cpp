/*
 * Runs the file helpers on real temporary folders: making folder chains and files, opening append
 * streams, looking for visible files, walking through links, and turning arbitrary names into
 * single path components. Each test that touches the disk builds its own TempFolder, so the tests
 * share no state and can run in any order. Files, folders and links are put in place first, mostly
 * under ASSERT, because the later checks mean nothing if that setup failed. The name tests at the
 * end only compare strings and paths.
 */
#include "foundation/file_helpers.h"

#include "tests/support/temp_folder.h"
#include "tests/support/time_limit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using tolvin::test::TempFolder;

TEST (CreateDirectoryRecursively, MakesTheWholeChain)
{
    TempFolder temp;
    const auto folder = temp / "a/b/c";

    EXPECT_TRUE (tolvin::createDirectoryRecursively (folder).wasOk());
    EXPECT_TRUE (folder.isDirectory());
}

// An existing regular file also counts as success, so wasOk() alone does not prove that the path
// is a folder.
TEST (CreateDirectoryRecursively, AcceptsAnyExistingPathAndRefusesAnEmptyOne)
{
    TempFolder temp;
    const auto file = temp / "file";
    ASSERT_TRUE (file.replaceWithText ("x"));

    EXPECT_TRUE (tolvin::createDirectoryRecursively (file).wasOk());
    EXPECT_TRUE (tolvin::createDirectoryRecursively (temp.get()).wasOk());
    EXPECT_EQ (tolvin::createDirectoryRecursively (juce::File()).getErrorMessage(), "Invalid file");
}

TEST (CreateDirectoryRecursively, FailsBelowAFile)
{
    TempFolder temp;
    const auto file = temp / "file";
    ASSERT_TRUE (file.replaceWithText ("x"));

    // A regular file cannot hold children, so "sub" cannot be made and the whole call fails.
    EXPECT_TRUE (tolvin::createDirectoryRecursively (file.getChildFile ("sub/folder")).failed());
}

// Programs that make the same machine-wide folder at once: whichever mkdir
// comes second finds the folder there, and that is success, not failure.
TEST (CreateDirectoryRecursively, SucceedsForEveryoneMakingTheSameFolderAtOnce)
{
    constexpr int rounds = 40;
    constexpr int makers = 6;
    TempFolder temp;
    for (int round = 0; round < rounds; ++round)
    {
        // Each round needs a path of its own: a folder left by the round before would already be
        // there, and no two threads would compete to make it.
        const auto folder = temp / ("round" + juce::String (round) + "/a/b/c");
        std::atomic<int> ready { 0 };
        std::atomic<int> failures { 0 };
        std::vector<std::thread> threads;
        for (int i = 0; i < makers; ++i)
            threads.emplace_back (
                [&]
                {
                    // Start gate: each thread counts itself in and spins until all six have
                    // arrived, so that the calls overlap.
                    ++ready;
                    while (ready.load() < makers)
                        std::this_thread::yield();
                    if (tolvin::createDirectoryRecursively (folder).failed())
                        ++failures;
                });
        // The threads hold the counters and the folder by reference, so they must be joined before
        // the counters are read and before the round's locals go away.
        for (auto& thread : threads)
            thread.join();
        ASSERT_EQ (failures.load(), 0) << "round " << round;
        EXPECT_TRUE (folder.isDirectory());
    }
}

TEST (CreateParentDirectory, MakesFoldersAndAnEmptyFileButKeepsAnExistingOne)
{
    TempFolder temp;
    const auto fresh = temp / "x/y/new.txt";
    ASSERT_TRUE (tolvin::createParentDirectory (fresh).wasOk());
    EXPECT_TRUE (fresh.existsAsFile());
    EXPECT_EQ (fresh.getSize(), 0);

    const auto existing = temp / "existing.txt";
    ASSERT_TRUE (existing.replaceWithText ("kept"));
    EXPECT_TRUE (tolvin::createParentDirectory (existing).wasOk());
    EXPECT_EQ (existing.loadFileAsString(), "kept");
}

TEST (CreateFileOutputStream, NeedsTheParentFolder)
{
    TempFolder temp;
    // A null stream is the sign of failure, and the missing folder is not made as a side effect.
    EXPECT_EQ (tolvin::createFileOutputStream (temp / "missing/file.txt"), nullptr);
    EXPECT_FALSE ((temp / "missing").exists());
}

TEST (CreateFileOutputStream, CreatesAMissingFileAndAppendsToAnExistingOne)
{
    TempFolder temp;
    const auto fresh = temp / "fresh.txt";
    // The stream is a temporary that closes at the end of this statement; opening alone makes the
    // file, with nothing written.
    ASSERT_NE (tolvin::createFileOutputStream (fresh), nullptr);
    EXPECT_TRUE (fresh.existsAsFile());

    const auto existing = temp / "existing.txt";
    ASSERT_TRUE (existing.replaceWithText ("abc"));
    {
        // The inner scope destroys the stream, which flushes and closes the file before it is read
        // back.
        auto stream = tolvin::createFileOutputStream (existing);
        ASSERT_NE (stream, nullptr);
        // No UTF-16, no byte order mark and unchanged line endings: exactly one byte follows
        // "abc".
        stream->writeText ("x", false, false, nullptr);
    }
    EXPECT_EQ (existing.loadFileAsString(), "abcx");
}

TEST (IsFolderEmpty, PathsThatHoldNothing)
{
    TempFolder temp;
    // A path that does not exist counts as empty, so a true result does not prove that there is a
    // folder.
    EXPECT_TRUE (tolvin::isFolderEmpty (juce::File()));
    EXPECT_TRUE (tolvin::isFolderEmpty (temp / "missing"));
    EXPECT_TRUE (tolvin::isFolderEmpty (temp.get()));

    const auto file = temp / "file.txt";
    ASSERT_TRUE (file.replaceWithText ("x"));
    EXPECT_FALSE (tolvin::isFolderEmpty (file));
}

TEST (IsFolderEmpty, HiddenEntriesDoNotCountButAnyVisibleFileDoes)
{
    TempFolder temp;
    ASSERT_TRUE ((temp / ".directory").replaceWithText ("x"));
    ASSERT_TRUE ((temp / "sub/.hidden").create().wasOk());
    // inside.txt has a visible name, but the hidden folder above it keeps it from counting.
    ASSERT_TRUE ((temp / ".cache/inside.txt").create().wasOk());
    EXPECT_TRUE (tolvin::isFolderEmpty (temp.get()));

    ASSERT_TRUE ((temp / "sub/deeper/visible.txt").create().wasOk());
    EXPECT_FALSE (tolvin::isFolderEmpty (temp.get()));
}

TEST (IsFolderEmpty, FollowsLinksAndEndsOnLinkCycles)
{
    TempFolder temp;
    const auto walked = temp / "walked";
    ASSERT_TRUE (walked.createDirectory().wasOk());
    // The object is the target and the argument is the place of the link, so "loop" inside walked
    // points back at walked.
    ASSERT_TRUE (walked.createSymbolicLink (walked.getChildFile ("loop"), true));
    EXPECT_TRUE (tolvin::isFolderEmpty (walked));

    const auto elsewhere = temp / "elsewhere";
    ASSERT_TRUE (elsewhere.getChildFile ("song.wav").create().wasOk());
    ASSERT_TRUE (elsewhere.createSymbolicLink (walked.getChildFile ("link"), true));
    EXPECT_FALSE (tolvin::isFolderEmpty (walked));
}
TEST (IsFolderEmpty, EndsOnCyclesOfRelativeLinks)
{
    // Relative links give a new path at every turn, and two of them in each
    // folder double the paths at every level.
    TempFolder temp;
    const auto walked = temp / "walked";
    for (const auto* name : { "x/one", "x/two", "y/one", "y/two" })
    {
        const auto link = walked.getChildFile (name);
        ASSERT_TRUE (link.getParentDirectory().createDirectory().wasOk());
        // A relative target is resolved from the folder that holds the link, so x/one leads to y
        // and y/one back to x. Ten links in a row already give 2^10 = 1024 different paths to the
        // same two folders.
        const auto* target = juce::String (name).startsWith ("x") ? "../y" : "../x";
        // The juce::File call used above links to a full path; symlink() stores the relative text
        // as given.
        ASSERT_EQ (::symlink (target, link.getFullPathName().toRawUTF8()), 0);
    }

    // Starts as false, so that only a finished walk can make the last check pass.
    bool empty = false;
    const auto ended = tolvin::test::endsWithin (
        std::chrono::seconds (10), [&] { empty = tolvin::isFolderEmpty (walked); },
        []
        {
            // Aborting ends the whole test program, so a walk caught in the cycle cannot hang the
            // run.
            std::fputs ("isFolderEmpty did not end on a cycle of relative links\n", stderr);
            std::abort();
        });
    EXPECT_TRUE (ended);
    EXPECT_TRUE (empty);

    // Ending on cycles must not hide real content: a visible file inside the cycle still counts.
    ASSERT_TRUE (walked.getChildFile ("y/song.wav").create().wasOk());
    EXPECT_FALSE (tolvin::isFolderEmpty (walked));
}

TEST (ForEachVisibleFile, LinkedFoldersOutsideTheFolderAreWalkedOnlyWhenAllowed)
{
    // A content folder with a link to "/" must not make a listing walk the disk.
    TempFolder temp;
    const auto walked = temp / "walked";
    const auto outside = temp / "outside";
    ASSERT_TRUE (walked.getChildFile ("inner/a.txt").create().wasOk());
    ASSERT_TRUE (outside.getChildFile ("b.txt").create().wasOk());
    ASSERT_TRUE (outside.createSymbolicLink (walked.getChildFile ("out"), true));
    // "in" leads to a folder inside walked, so a.txt can be reached by two paths. Both expected
    // lists hold it once, as inner/a.txt.
    ASSERT_TRUE (walked.getChildFile ("inner").createSymbolicLink (walked.getChildFile ("in"), true));

    const auto namesWalked = [&] (tolvin::LinkedFolders linkedFolders)
    {
        std::vector<juce::String> names;
        tolvin::forEachVisibleFile (
            walked,
            [&] (const juce::File& file)
            {
                names.push_back (file.getRelativePathFrom (walked));
                return true;
            },
            linkedFolders);
        // Folder entries come in no fixed order, so the names are sorted before they are compared.
        std::sort (names.begin(), names.end());
        return names;
    };

    // A file behind an outside link is named by its path through the link, out/b.txt.
    EXPECT_EQ (namesWalked (tolvin::LinkedFolders::anywhere),
               (std::vector<juce::String> { "inner/a.txt", "out/b.txt" }));
    EXPECT_EQ (namesWalked (tolvin::LinkedFolders::insideTheFolder), (std::vector<juce::String> { "inner/a.txt" }));
}

} // namespace

namespace
{
// Each name, used as a child of a folder, must name an entry directly inside
// that folder, never the folder itself, its parent or something deeper.
TEST (SafePathComponent, EveryNameStaysOneEntryOfItsFolder)
{
    using namespace std::string_view_literals;
    const struct
    {
        // A string_view carries its length, so the name with a NUL inside arrives with all its 8
        // bytes; a plain char pointer would end at "nul".
        std::string_view name;
        // Slashes, backslashes and control bytes each become one "_". Dots are replaced only when
        // the whole name is "." or "..", so "..." stays as it is, and an empty name becomes "_".
        const char* expected;
    } cases[] = {
        { "Synth A", "Synth A" },
        { "app.tolvin.synth-a_2", "app.tolvin.synth-a_2" },
        { "Größe Ω", "Größe Ω" },
        { "...", "..." },
        { ".hidden", ".hidden" },
        { "", "_" },
        { ".", "_" },
        { "..", "__" },
        { "a/b", "a_b" },
        { "../../etc/passwd", ".._.._etc_passwd" },
        { "/absolute", "_absolute" },
        { "..\\windows", ".._windows" },
        { "nul\0byte"sv, "nul_byte" },
        { "line\nbreak\ttab\x7f\x1b", "line_break_tab__" },
    };

    // The folder need not exist, as only path text is worked on. getChildFile resolves "..", so an
    // unchanged ".." would give /srv and fail the parent check.
    const juce::File folder ("/srv/folder");
    for (const auto& [name, expected] : cases)
    {
        const auto component = tolvin::safePathComponent (name);
        EXPECT_EQ (component, juce::String::fromUTF8 (expected)) << name;
        EXPECT_EQ (folder.getChildFile (component).getParentDirectory(), folder) << name;
    }
}

TEST (SafePathComponent, AJuceStringGivesTheSameAsItsText)
{
    // Once the slash is replaced, the dots are part of a longer name and can stay.
    EXPECT_EQ (tolvin::safePathComponent (juce::String ("a/..")), "a_..");
    EXPECT_EQ (tolvin::safePathComponent (juce::String()), "_");
}
} // namespace
