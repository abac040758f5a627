/*
 * Packs small folder trees into log archives in memory and unzips them again to compare names and
 * contents. Each test builds its tree below a temporary folder, with links, a pipe or a device
 * where needed, and calls packLogArchive with a byte limit. The result is either an archive,
 * possibly without entries, or nothing when the files exceed the limit. Files left out are checked
 * through the captured cloud log.
 */
#include "app/log_archive.h"

#include "foundation/logging.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <string>

namespace tolvin
{
namespace
{
    using testing::ElementsAre;
    using testing::Pair;
    using testing::UnorderedElementsAre;

    /** Every entry of the archive, by stored name, with its content. */
    std::map<std::string, std::string> entriesOf (const juce::MemoryBlock& archive)
    {
        // The stream reads the block in place without copying it, so the archive must outlive the
        // zip. The zip deletes the stream.
        juce::ZipFile zip (new juce::MemoryInputStream (archive, false), true);
        std::map<std::string, std::string> entries;
        for (int i = 0; i < zip.getNumEntries(); ++i)
        {
            // A followed link has to be stored as an ordinary file with the target's content.
            EXPECT_FALSE (zip.getEntry (i)->isSymbolicLink) << zip.getEntry (i)->filename;
            std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (i));
            entries[zip.getEntry (i)->filename.toStdString()] = stream->readEntireStreamAsString().toStdString();
        }
        return entries;
    }

    class LogArchiveTest : public ::testing::Test
    {
    protected:
        // Only names the folder. The first write creates it, so a test that writes nothing has no
        // log folder at all.
        juce::File logs() const { return temp / "logs"; }

        void write (const char* relative, const juce::String& text) const
        {
            const auto file = logs().getChildFile (relative);
            ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
            // The "\n" line ending keeps the bytes on disk equal to the text, which the content
            // and size checks need.
            ASSERT_TRUE (file.replaceWithText (text, false, false, "\n"));
        }

        test::TempFolder temp;
    };

    TEST_F (LogArchiveTest, StoresEveryFileDeflatedUnderItsRelativePathAndFollowsLinks)
    {
        // Text that deflates to a small fraction of its size.
        const auto repeated = juce::String::repeatedString ("tick\n", 4000);
        write ("app.tolvin.TolvinVesk/log.log", repeated);
        write ("top.txt", "top");
        write ("../elsewhere/crash.txt", "crash");
        // In JUCE the file the call is made on is the target and the argument is the link to
        // create.
        ASSERT_TRUE ((temp / "elsewhere").createSymbolicLink (logs().getChildFile ("linked"), true));
        ASSERT_TRUE (logs().getChildFile ("top.txt").createSymbolicLink (logs().getChildFile ("alias.txt"), true));
        // A link back up the tree is not walked round again.
        ASSERT_TRUE (logs().createSymbolicLink (logs().getChildFile ("app.tolvin.TolvinVesk/loop"), true));

        const auto archive = packLogArchive (logs(), 1 << 20);
        ASSERT_TRUE (archive.has_value());
        auto entries = entriesOf (*archive);
        // A plain comparison, so that a failure does not print 20000 characters.
        EXPECT_TRUE (entries["app.tolvin.TolvinVesk/log.log"] == repeated.toStdString());
        EXPECT_THAT (entries,
                     ElementsAre (Pair ("alias.txt", "top"), Pair ("app.tolvin.TolvinVesk/log.log", testing::_),
                                  Pair ("linked/crash.txt", "crash"), Pair ("top.txt", "top")));
        // The text is 4000 times 5 characters, so the whole archive must stay below 2000 bytes.
        EXPECT_LT (archive->getSize(), static_cast<size_t> (repeated.length()) / 10);
    }

    TEST_F (LogArchiveTest, AMissingFolderGivesAnArchiveWithoutEntries)
    {
        const auto archive = packLogArchive (logs(), 1 << 20);
        ASSERT_TRUE (archive.has_value());
        EXPECT_TRUE (entriesOf (*archive).empty());
        EXPECT_EQ (archive->getSize(), 22u); // the end record alone
    }

    TEST_F (LogArchiveTest, AFileThatCannotBeReadIsLeftOutAndNamed)
    {
        write ("kept.log", "kept");
        // A readable file beside the unreadable ones shows that they don't cost the rest of their
        // folder.
        write ("old/other.log", "other");
        // A link to nothing cannot be opened, whoever runs the test (root reads any mode).
        ASSERT_TRUE ((temp / "gone.log").createSymbolicLink (logs().getChildFile ("old/gone.log"), true));
        // Neither a FIFO nor a device is waited for or read without end.
        ASSERT_EQ (::mkfifo (logs().getChildFile ("old/pipe.log").getFullPathName().toRawUTF8(), 0600), 0);
        ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (logs().getChildFile ("zero.log"), true));
        test::LogCapture cloud (getCloudLogger());

        const auto archive = packLogArchive (logs(), 1 << 20);
        ASSERT_TRUE (archive.has_value());
        EXPECT_THAT (entriesOf (*archive), ElementsAre (Pair ("kept.log", "kept"), Pair ("old/other.log", "other")));
        // Compared in any order, since a folder's files may be visited in any order.
        EXPECT_THAT (cloud.texts(),
                     UnorderedElementsAre ("LogSubmitter: Left out a log file that cannot be read: old/gone.log",
                                           "LogSubmitter: Left out a log file that cannot be read: old/pipe.log",
                                           "LogSubmitter: Left out a log file that cannot be read: zero.log"));
    }

    TEST_F (LogArchiveTest, FilesHoldingMoreThanTheLimitGiveNoArchive)
    {
        write ("a.log", "0123456789");
        write ("b/c.log", "01234");
        struct Case
        {
            std::int64_t limit;
            bool packed;
        };
        // The files hold 10 + 5 = 15 bytes between them. A limit of exactly 15 still packs, and 14
        // gives no archive although each file alone would fit.
        for (const auto& [limit, packed] : { Case { 15, true }, Case { 14, false }, Case { 0, false } })
            EXPECT_EQ (packLogArchive (logs(), limit).has_value(), packed) << "limit " << limit;
    }
} // namespace
} // namespace tolvin
