/*
 * Checks how DirectoryResourceContainer serves the files below a folder by relative name, using
 * real files, links and FIFOs in temporary folders. Tests ask for one name through check, which
 * gives an error code, or createInputStream, which gives null on refusal, or they walk an iterator
 * over the listed names. The expectations tie these routes together: what leaves the root is
 * refused, what isn't a regular file counts as missing, and neither links nor special files may
 * make a call hang.
 */
#include "foundation/directory_resource_container.h"
#include "foundation/meta_file_format.h"
#include "tests/support/fifo.h"
#include "tests/support/temp_folder.h"
#include "tests/support/time_limit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
using tolvin::DirectoryResourceContainer;

// Builds a small tree with nested files, a hidden file, an empty file and two links, one to a
// target inside the root and one to a target outside it. Tests add to it before they create their
// container.
class DirectoryContainerTest : public ::testing::Test
{
protected:
    DirectoryContainerTest()
    {
        write ("a.txt", "alpha");
        write ("sub/b.txt", "beta");
        write ("sub/deeper/c.txt", "gamma");
        write (".hidden", "secret");
        (folder / "empty.txt").create();
        outside.getChildFile ("outside.txt").replaceWithText ("outside");
        // In createSymbolicLink the object is the target and the argument is the link to create,
        // so link-out.txt lies in the root and points outside.
        outside.getChildFile ("outside.txt").createSymbolicLink (root().getChildFile ("link-out.txt"), true);
        root().getChildFile ("a.txt").createSymbolicLink (root().getChildFile ("link-in.txt"), true);
    }

    juce::File root() const { return folder.get(); }

    // The parent folders are created first, so a name such as sub/deeper/c.txt works without
    // separate setup.
    void write (const juce::String& name, const juce::String& text)
    {
        auto file = root().getChildFile (name);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
    }

    // Turns a null stream into a visible marker, so a refused file differs from one with empty
    // text and the comparison fails with a readable message instead of a crash.
    static juce::String readAll (std::unique_ptr<juce::InputStream> stream)
    {
        return stream == nullptr ? juce::String ("<null>") : stream->readEntireStreamAsString();
    }

    tolvin::test::TempFolder folder;
    tolvin::test::TempFolder outsideFolder;
    // Initialised from outsideFolder, so it must stay declared after it.
    juce::File outside = outsideFolder.get();
};

TEST_F (DirectoryContainerTest, CheckAnswersByPrecedence)
{
    // Three answers are told apart. Success needs a regular file inside the root, also when
    // reached through a link. Folders, the empty name and names with a backslash count as missing.
    // Absolute paths, links that end outside and names that climb out are not permitted: in
    // sub/../../outside.txt the first two dots return to the root and the next two leave it.
    DirectoryResourceContainer container (root(), "user");
    const auto noSuchFile = std::make_error_code (std::errc::no_such_file_or_directory);
    const auto notPermitted = std::make_error_code (std::errc::operation_not_permitted);

    const struct
    {
        const char* name;
        // Equality of std::error_code compares the category as well as the number, so check must
        // answer in the generic category that make_error_code uses. An empty initialiser means
        // success.
        std::error_code expected;
    } cases[] = {
        { "a.txt", {} },
        { "sub/b.txt", {} },
        { "sub/deeper/c.txt", {} },
        { "empty.txt", {} },
        { "link-in.txt", {} },
        { "sub\\b.txt", noSuchFile },
        { "missing.txt", noSuchFile },
        { "sub", noSuchFile },
        { "", noSuchFile },
        { "../outside.txt", notPermitted },
        { "sub/../../outside.txt", notPermitted },
        { "/etc/passwd", notPermitted },
        { "link-out.txt", notPermitted },
    };

    for (const auto& c : cases)
        EXPECT_EQ (container.check (c.name), c.expected) << c.name;
}

TEST_F (DirectoryContainerTest, UnreadableFileIsPermissionDenied)
{
    // Permission bits don't stop the superuser from reading, so the expected refusal can't be
    // produced there.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";

    root().getChildFile ("a.txt").setReadOnly (false);
    chmod (root().getChildFile ("a.txt").getFullPathName().toRawUTF8(), 0);
    DirectoryResourceContainer container (root(), "user");
    EXPECT_EQ (container.check ("a.txt"), std::make_error_code (std::errc::permission_denied));
    EXPECT_EQ (container.createInputStream ("a.txt"), nullptr);
}

// Streams follow the answers of check, with one exception: check accepts empty.txt, yet its stream
// is null. Callers therefore have to test the stream even after a successful check.
TEST_F (DirectoryContainerTest, StreamsGiveContentAndRefuseWhatCheckRefuses)
{
    DirectoryResourceContainer container (root(), "user");

    EXPECT_EQ (readAll (container.createInputStream ("a.txt")), "alpha");
    EXPECT_EQ (readAll (container.createInputStream ("sub/deeper/c.txt")), "gamma");
    EXPECT_EQ (readAll (container.createInputStream ("link-in.txt")), "alpha");
    // An empty file exists but cannot be mapped.
    EXPECT_EQ (container.createInputStream ("empty.txt"), nullptr);
    EXPECT_EQ (container.createInputStream ("../outside.txt"), nullptr);
    EXPECT_EQ (container.createInputStream ("link-out.txt"), nullptr);
    EXPECT_EQ (container.createInputStream ("sub\\b.txt"), nullptr);
}

TEST_F (DirectoryContainerTest, MetaFilesAreDecoded)
{
    juce::MemoryOutputStream packed;
    // The text has 12 characters, and false makes the stream refer to the literal without copying
    // it, which holds because literals live for the whole program.
    juce::MemoryInputStream content ("decoded text", 12, false);
    tolvin::TolvinMetaFileFormat::MetaFileInfo info;
    info.fileName = "script.lua";
    ASSERT_TRUE (tolvin::TolvinMetaFileFormat::writeFile (packed, content, info));
    // The file on disk holds the packed form, so reading back the plain text shows that the
    // container decodes while opening.
    root().getChildFile ("script.lua").replaceWithData (packed.getData(), packed.getDataSize());

    DirectoryResourceContainer container (root(), "user");
    EXPECT_EQ (readAll (container.createInputStream ("script.lua")), "decoded text");
}

TEST_F (DirectoryContainerTest, IteratorListsVisibleFilesInsideInNameOrder)
{
    // With an empty display name the container takes the name of its folder.
    DirectoryResourceContainer container (root(), {});
    EXPECT_EQ (container.name, root().getFileName());
    EXPECT_TRUE (container.hasResources());

    juce::StringArray names, contents;
    // The walk leaves out .hidden and link-out.txt but keeps empty.txt, whose stream is null. That
    // is why the stream is tested before it is read.
    for (auto it = container.createIterator(); ! it->isAtEnd(); it->next())
    {
        names.add (it->getName());
        if (auto stream = it->createInputStream())
            contents.add (stream->readEntireStreamAsString());
    }

    EXPECT_EQ (names.joinIntoString (","), "a.txt,empty.txt,link-in.txt,sub/b.txt,sub/deeper/c.txt");
    EXPECT_TRUE (contents.contains ("beta"));
}

TEST (DirectoryContainer, NamesFollowTheCodePointOrderOfTheirTextAtAnyDepth)
{
    tolvin::test::TempFolder folder;
    // The literals are split after \xbc because a hex escape takes in every hex digit that
    // follows, and the b and e of "ber" would become part of it.
    for (const auto* name : { "\xc3\xbc"
                              "ber/x.txt",
                              "Zeta.txt", "\xc3\xa9mile.txt", "alpha/z.txt", "alpha.txt", "alpha/b/a.txt" })
    {
        const auto file = folder / juce::String::fromUTF8 (name);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("x");
    }

    juce::StringArray names;
    const DirectoryResourceContainer container (folder.get(), "user");
    for (auto it = container.createIterator(); ! it->isAtEnd(); it->next())
        names.add (it->getName());

    // The list is compared with its own case-sensitive sort. Z comes before a, and both come
    // before é and ü. The full path counts, not folder by folder: '.' is 0x2E and '/' is 0x2F, so
    // alpha.txt precedes alpha/b/a.txt, although the folder name alpha alone would sort before
    // alpha.txt.
    juce::StringArray byCodePoint (names);
    byCodePoint.sort (false);
    EXPECT_EQ (names, byCodePoint);
    EXPECT_EQ (names.joinIntoString (","), juce::String::fromUTF8 ("Zeta.txt,alpha.txt,alpha/b/a.txt,alpha/z.txt,"
                                                                   "\xc3\xa9mile.txt,\xc3\xbc"
                                                                   "ber/x.txt"));
}

TEST_F (DirectoryContainerTest, SpecialFilesAreNoResourcesAndNeverBlock)
{
    // Opening a FIFO for reading normally waits for a writer, and /dev/zero never reaches an end,
    // so a container that opened or read them like plain files could hang.
    const tolvin::test::Fifo fifo (root().getChildFile ("module.lua"));
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (root().getChildFile ("zero.lua"), true));
    write ("swapped.lua", "regular when listed");

    DirectoryResourceContainer container (root(), "user");
    const auto noSuchFile = std::make_error_code (std::errc::no_such_file_or_directory);
    auto release = [&] { fifo.releaseReaders(); };

    for (const auto* name : { "module.lua", "zero.lua" })
    {
        EXPECT_EQ (container.check (name), noSuchFile) << name;
        std::unique_ptr<juce::InputStream> stream;
        // The call runs under a time limit, and release is there to free a reader stuck on the
        // FIFO, so a failure is reported instead of blocking the test run.
        EXPECT_TRUE (tolvin::test::endsWithin (
            std::chrono::seconds (5), [&] { stream = container.createInputStream (name); }, release))
            << name;
        EXPECT_EQ (stream, nullptr) << name;
    }

    juce::StringArray names;
    for (auto it = container.createIterator(); ! it->isAtEnd(); it->next())
        names.add (it->getName());
    EXPECT_FALSE (names.contains ("module.lua"));
    EXPECT_FALSE (names.contains ("zero.lua"));

    // The iterator is stopped on swapped.lua while that is still a regular file. Replacing it
    // afterwards shows that the file type has to be checked when the stream is opened, because the
    // answer from listing time may be out of date.
    auto it = container.createIterator();
    while (! it->isAtEnd() && it->getName() != "swapped.lua")
        it->next();
    ASSERT_FALSE (it->isAtEnd());

    // A listed file that has become a FIFO since gives no stream either.
    ASSERT_TRUE (root().getChildFile ("swapped.lua").deleteFile());
    const tolvin::test::Fifo swapped (root().getChildFile ("swapped.lua"));
    std::unique_ptr<juce::InputStream> stream;
    EXPECT_TRUE (tolvin::test::endsWithin (
        std::chrono::seconds (5), [&] { stream = it->createInputStream(); }, [&] { swapped.releaseReaders(); }));
    EXPECT_EQ (stream, nullptr);
}

// Each case adds links to the same three files and expects the same three names, so links to
// folders may neither repeat a file nor keep the walk going.
TEST (DirectoryContainer, LinkCyclesEndAndEachFileIsListedOnce)
{
    const struct
    {
        const char* what;
        std::vector<std::pair<const char*, const char*>> links; ///< link, then its target relative to the root
    } cases[] = {
        { "a self-link", { { "self", "." } } },
        { "two self-links", { { "self", "." }, { "again", "." } } },
        { "two folders linking each other", { { "a/to-b", "b" }, { "b/to-a", "a" } } },
        { "a link to a parent", { { "a/up", "." } } },
        // A folder that the walk has been through already is not walked again,
        // and the name without links wins.
        { "a second name of a folder", { { "0-alias", "b" } } },
    };

    for (const auto& c : cases)
    {
        // A new folder for each case keeps the links of one case out of the next.
        tolvin::test::TempFolder folder;
        const auto root = folder / "root";
        // File::create also makes missing parent folders, including the root itself.
        root.getChildFile ("a/f.txt").create();
        root.getChildFile ("b/g.txt").create();
        root.getChildFile ("top.txt").create();

        // Relative link texts, so that each step of a cycle gives a new path.
        for (const auto& [link, target] : c.links)
        {
            const auto linkFile = root.getChildFile (link);
            // The text is relative to the folder that holds the link: for a/to-b with target b it
            // is ../b.
            const auto text = root.getChildFile (target).getRelativePathFrom (linkFile.getParentDirectory());
            ASSERT_EQ (::symlink (text.toRawUTF8(), linkFile.getFullPathName().toRawUTF8()), 0) << c.what;
        }

        juce::StringArray names;
        const auto ended = tolvin::test::endsWithin (
            std::chrono::seconds (10),
            [&]
            {
                // The container is built inside the timed call, so a walk that happens in the
                // constructor falls under the limit as well.
                DirectoryResourceContainer container (root, "user");
                for (auto it = container.createIterator(); ! it->isAtEnd(); it->next())
                    names.add (it->getName());
            },
            [what = c.what]
            {
                // The walk cannot be stopped from outside, and it would grow until memory runs out.
                std::fprintf (stderr, "Listing a folder with %s did not end\n", what);
                std::abort();
            });
        EXPECT_TRUE (ended) << c.what;
        EXPECT_EQ (names.joinIntoString (","), "a/f.txt,b/g.txt,top.txt") << c.what;
    }
}

// A missing folder is a valid, empty container: construction succeeds, the iterator exists but is
// already at its end, and a lookup reports a missing file.
TEST (DirectoryContainer, MissingFolderHasNoResources)
{
    tolvin::test::TempFolder folder;
    DirectoryResourceContainer container (folder / "absent", "user");
    EXPECT_FALSE (container.hasResources());
    EXPECT_TRUE (container.createIterator()->isAtEnd());
    EXPECT_EQ (container.check ("x"), std::make_error_code (std::errc::no_such_file_or_directory));
}
} // namespace
