#include "net/downloads_record.h"

#include "foundation/file_helpers.h"
#include "foundation/logging.h"
#include "foundation/sha256_hex.h"
#include "tests/support/case_name.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tolvin
{
namespace
{
    // SHA-256 of "abc".
    constexpr const char* abcHex = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

    Sha256Digest abcDigest()
    {
        return *sha256FromHexText (abcHex);
    }

    DownloadEntry entryOf (const juce::File& path, std::int64_t contentLength,
                           std::optional<Sha256Digest> digest = std::nullopt)
    {
        DownloadEntry entry;
        entry.url = CurlUrl ("https://files.test/" + path.getFileName().toStdString());
        entry.lastModified = 13'900'000'000'000'000;
        entry.path = path;
        entry.contentLength = contentLength;
        entry.sha256 = digest;
        return entry;
    }

    std::vector<juce::String> pathsOf (const std::vector<DownloadEntry>& entries)
    {
        std::vector<juce::String> paths;
        for (const auto& entry : entries)
            paths.push_back (entry.path.getFullPathName());
        return paths;
    }

    /** The record in a folder that does not exist yet, as on a fresh machine. */
    class DownloadsRecordFile : public ::testing::Test
    {
    protected:
        void writeRecordText (const std::string& text) const
        {
            ASSERT_TRUE (createParentDirectory (file).wasOk());
            ASSERT_TRUE (file.replaceWithText (juce::String::fromUTF8 (text.c_str())));
        }

        /** The entries a program starting now would find. */
        std::vector<DownloadEntry> entriesOnDisk() const
        {
            DownloadsRecord fresh (file);
            fresh.load();
            return fresh.getEntries();
        }

        test::TempFolder temp;
        const juce::File file = temp / "Tolvin/downloads.json";
        const juce::File a = temp / "a.bin";
        const juce::File b = temp / "b.bin";
        const juce::File c = temp / "c.bin";
        test::LogCapture cloudLog { getCloudLogger() };
    };

    struct LoadCase
    {
        const char* what;
        std::optional<std::string> text; ///< nothing: no file at all
        bool complete;
        std::vector<std::string> paths; ///< of the entries loaded
        std::string warning;            ///< a fragment of the warning; empty: none logged
    };

    class DownloadsRecordLoad : public DownloadsRecordFile, public ::testing::WithParamInterface<LoadCase>
    {
    };

    TEST_P (DownloadsRecordLoad, KeepsWhatWasReadBeforeAFault)
    {
        const auto& load = GetParam();
        if (load.text)
            writeRecordText (*load.text);

        DownloadsRecord record (file);
        EXPECT_EQ (record.load(), load.complete);

        std::vector<juce::String> expected;
        for (const auto& path : load.paths)
            expected.push_back (path);
        EXPECT_EQ (pathsOf (record.getEntries()), expected);

        if (load.warning.empty())
            EXPECT_TRUE (cloudLog.texts().empty()) << cloudLog.texts().front();
        else
            EXPECT_TRUE (cloudLog.contains ("Download: Loading database failed: ") && cloudLog.contains (load.warning))
                << (cloudLog.texts().empty() ? "nothing logged" : cloudLog.texts().front());
    }

    INSTANTIATE_TEST_SUITE_P (
        Files, DownloadsRecordLoad,
        ::testing::Values (LoadCase { "no file", std::nullopt, true, {}, "" },
                           LoadCase { "an empty file", "", true, {}, "" },
                           LoadCase { "an empty files array", R"({"files":[]})", true, {}, "" },
                           LoadCase { "entries in file order",
                                      R"({"files":[{"path":"/d/2"},{"path":"/d/1"}]})",
                                      true,
                                      { "/d/2", "/d/1" },
                                      "" },
                           LoadCase { "a root that is an array", R"([{"path":"/d/1"}])", false, {}, "" },
                           LoadCase { "no files member", R"({"entries":[{"path":"/d/1"}]})", false, {}, "" },
                           LoadCase { "files that is an object", R"({"files":{"path":"/d/1"}})", false, {}, "" },
                           LoadCase {
                               "text that is not JSON", R"({"files":[{"path":"/d/1"})", false, {}, "parse error" },
                           LoadCase { "an element that is a number",
                                      R"({"files":[{"path":"/d/1"},5,{"path":"/d/3"}]})",
                                      false,
                                      { "/d/1" },
                                      "cannot use value() with number" },
                           LoadCase { "a content length that is text",
                                      R"({"files":[{"path":"/d/1"},{"path":"/d/2","contentLength":"9"}]})",
                                      false,
                                      { "/d/1" },
                                      "type must be number, but is string" },
                           LoadCase { "a path that is a number",
                                      R"({"files":[{"path":"/d/1"},{"path":7}]})",
                                      false,
                                      { "/d/1" },
                                      "type must be string, but is number" },
                           LoadCase { "a hash that is a number",
                                      R"({"files":[{"path":"/d/1"},{"path":"/d/2","hash":1}]})",
                                      false,
                                      { "/d/1" },
                                      "type must be string, but is number" }),
        test::NameFromWhat());

    struct EntryCase
    {
        const char* what;
        std::string element;
        std::int64_t contentLength;
        std::int64_t lastModified;
        std::optional<std::string> hash; ///< the digest read, as hexadecimal text
    };

    class DownloadsRecordEntry : public DownloadsRecordFile, public ::testing::WithParamInterface<EntryCase>
    {
    };

    TEST_P (DownloadsRecordEntry, ReadsItsFields)
    {
        const auto& read = GetParam();
        writeRecordText (R"({"files":[)" + read.element + "]}");

        DownloadsRecord record (file);
        ASSERT_TRUE (record.load());
        const auto entries = record.getEntries();
        ASSERT_EQ (entries.size(), 1u);
        EXPECT_EQ (entries[0].contentLength, read.contentLength);
        EXPECT_EQ (entries[0].lastModified, read.lastModified);
        std::optional<std::string> hash;
        if (entries[0].sha256)
            hash = toHexText (*entries[0].sha256).toStdString();
        EXPECT_EQ (hash, read.hash);
    }

    const std::string upperAbcHex = juce::String (abcHex).toUpperCase().toStdString();
    const std::string abcHexWithSpace = "ba 816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

    INSTANTIATE_TEST_SUITE_P (
        Elements, DownloadsRecordEntry,
        ::testing::Values (
            EntryCase { "nothing but a path", R"({"path":"/d/1"})", 0, 0, std::nullopt },
            EntryCase { "a length beyond 32 bits", R"({"contentLength":5000000000,"lastModified":13900000000000000})",
                        5'000'000'000, 13'900'000'000'000'000, std::nullopt },
            EntryCase { "no length and no time", R"({"contentLength":-1,"lastModified":-10000000})", -1, -10'000'000,
                        std::nullopt },
            EntryCase { "a fractional length", R"({"contentLength":12.9})", 12, 0, std::nullopt },
            EntryCase { "a boolean length", R"({"contentLength":true})", 1, 0, std::nullopt },
            EntryCase { "a lower case hash", R"({"hash":")" + std::string (abcHex) + R"("})", 0, 0, abcHex },
            EntryCase { "an upper case hash", R"({"hash":")" + upperAbcHex + R"("})", 0, 0, abcHex },
            EntryCase { "a hash one digit short", R"({"hash":")" + std::string (abcHex).substr (1) + R"("})", 0, 0,
                        std::nullopt },
            EntryCase { "a hash one digit long", R"({"hash":")" + std::string (abcHex) + R"(0"})", 0, 0, std::nullopt },
            EntryCase { "a hash with a letter that is no digit",
                        R"({"hash":"ga7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"})", 0, 0,
                        std::nullopt },
            EntryCase { "a hash with a blank", R"({"hash":")" + abcHexWithSpace + R"("})", 0, 0, std::nullopt },
            EntryCase { "an empty hash", R"({"hash":""})", 0, 0, std::nullopt }),
        test::NameFromWhat());

    // JUCE resolves a relative path against the working folder, where it could
    // name a real destination; a stored path must be absolute to match anything.
    TEST_F (DownloadsRecordFile, APathThatIsNotAbsoluteMatchesNoDestination)
    {
        const auto here = juce::File::getCurrentWorkingDirectory();
        writeRecordText (R"({"files":[{"path":"downloads/x.bin"},{"path":"~/x.bin"},{"path":""}]})");

        DownloadsRecord record (file);
        ASSERT_TRUE (record.load());
        ASSERT_EQ (record.getEntries().size(), 3u);
        for (const auto& entry : record.getEntries())
            EXPECT_EQ (entry.path, juce::File());
        EXPECT_FALSE (record.find (here.getChildFile ("downloads/x.bin")));
        EXPECT_FALSE (record.find (juce::File()));
        EXPECT_FALSE (
            record.find (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("x.bin")));
    }

    TEST_F (DownloadsRecordFile, SavesCompactlyWithKeysInOrderAndAHashOnlyWhenVerified)
    {
        DownloadsRecord record (file);
        auto verified = entryOf (juce::File ("/d/verified.bin"), 5'000'000'000, abcDigest());
        auto unverified = entryOf (juce::File ("/d/plain.bin"), -1);
        unverified.lastModified = -10'000'000;
        ASSERT_TRUE (record.update (verified));
        ASSERT_TRUE (record.update (unverified));

        EXPECT_EQ (file.loadFileAsString().toStdString(),
                   R"({"files":[{"contentLength":5000000000,"hash":")" + std::string (abcHex)
                       + R"(","lastModified":13900000000000000,"path":"/d/verified.bin",)"
                         R"("url":"https://files.test/verified.bin"},)"
                         R"({"contentLength":-1,"lastModified":-10000000,"path":"/d/plain.bin",)"
                         R"("url":"https://files.test/plain.bin"}]})");
        EXPECT_EQ (entriesOnDisk(), (std::vector { verified, unverified }));
    }

    // The addresses may be presigned, so that whoever reads them may fetch the
    // files: only the owner may read the record, whatever mode it had before.
    TEST_F (DownloadsRecordFile, OnlyItsOwnerMayReadIt)
    {
        writeRecordText (R"({"files":[]})");
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0644), 0);
        DownloadsRecord record (file);
        ASSERT_TRUE (record.update (entryOf (juce::File ("/d/a.bin"), 1)));

        struct stat status
        {
        };
        ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &status), 0);
        EXPECT_EQ (status.st_mode & 07777, 0600u);
    }

    TEST_F (DownloadsRecordFile, LooksUpAndUpdatesByTheExactPath)
    {
        const auto upper = temp / "A.bin";
        DownloadsRecord record (file);
        ASSERT_TRUE (record.update (entryOf (a, 1)));
        ASSERT_TRUE (record.update (entryOf (upper, 2)));
        ASSERT_TRUE (record.update (entryOf (b, 3)));
        ASSERT_TRUE (record.update (entryOf (a, 4, abcDigest())));

        EXPECT_EQ (pathsOf (record.getEntries()),
                   (std::vector { a.getFullPathName(), upper.getFullPathName(), b.getFullPathName() }));
        EXPECT_EQ (record.find (a), entryOf (a, 4, abcDigest()));
        EXPECT_EQ (record.find (upper), entryOf (upper, 2));
        EXPECT_FALSE (record.find (c));
        EXPECT_EQ (entriesOnDisk(), record.getEntries());
    }

    TEST_F (DownloadsRecordFile, RemovalKeepsTheOthersInOrderInMemoryAndOnDisk)
    {
        DownloadsRecord record (file);
        for (const auto& path : { a, b, c })
            ASSERT_TRUE (record.update (entryOf (path, 1)));

        ASSERT_TRUE (record.remove (b));
        ASSERT_TRUE (record.remove (temp / "never.bin"));

        EXPECT_EQ (record.getEntries(), (std::vector { entryOf (a, 1), entryOf (c, 1) }));
        EXPECT_EQ (entriesOnDisk(), record.getEntries());
    }

    // A later load would otherwise lose what other programs saved, or bring
    // back what one of them removed.
    TEST_F (DownloadsRecordFile, AChangeKeepsWhatAnotherProgramSavedSinceAndNothingItRemoved)
    {
        DownloadsRecord first (file);
        DownloadsRecord second (file);
        first.load();
        second.load();

        ASSERT_TRUE (first.update (entryOf (a, 1)));
        ASSERT_TRUE (second.update (entryOf (b, 2)));
        EXPECT_EQ (entriesOnDisk(), (std::vector { entryOf (a, 1), entryOf (b, 2) }));
        EXPECT_EQ (second.getEntries(), entriesOnDisk());

        ASSERT_TRUE (first.remove (a));
        ASSERT_TRUE (second.update (entryOf (c, 3)));
        EXPECT_EQ (entriesOnDisk(), (std::vector { entryOf (b, 2), entryOf (c, 3) }));

        ASSERT_TRUE (first.update (entryOf (b, 4)));
        EXPECT_EQ (entriesOnDisk(), (std::vector { entryOf (b, 4), entryOf (c, 3) }));
        EXPECT_EQ (first.getEntries(), entriesOnDisk());
    }

    TEST_F (DownloadsRecordFile, AFailedSaveKeepsTheChangeInMemoryAndSaysSo)
    {
        const auto plainFile = temp / "plain";
        ASSERT_TRUE (plainFile.replaceWithText ("not a folder"));
        const auto folderAtTheName = temp / "folder/downloads.json";
        ASSERT_TRUE (folderAtTheName.createDirectory().wasOk());

        // No folder for the lock file, and then a record that cannot be replaced.
        for (const auto& recordFile : { plainFile.getChildFile ("downloads.json"), folderAtTheName })
        {
            SCOPED_TRACE (recordFile.getFullPathName());
            cloudLog.clear();
            DownloadsRecord record (recordFile);

            EXPECT_FALSE (record.update (entryOf (a, 1)));
            EXPECT_EQ (record.find (a), entryOf (a, 1));
            EXPECT_TRUE (cloudLog.contains ("Download: Saving database failed: "));
        }
        EXPECT_TRUE (plainFile.existsAsFile());
        EXPECT_TRUE (folderAtTheName.isDirectory());
    }

    constexpr int entriesPerProbe = 60;
    constexpr int probeTimeoutMs = 300'000;

    // Each probe loads the record once, then adds its entries and removes half
    // of them while the others do the same: a save that wrote only what its
    // own program had loaded would drop the other probes' entries.
    TEST_F (DownloadsRecordFile, ProgramsChangingItAtOnceKeepEachOthersEntries)
    {
        const juce::StringArray prefixes { "first", "second", "third" };
        std::vector<std::unique_ptr<juce::ChildProcess>> probes;
        for (const auto& prefix : prefixes)
        {
            probes.push_back (std::make_unique<juce::ChildProcess>());
            ASSERT_TRUE (probes.back()->start (juce::StringArray {
                TOLVIN_DOWNLOADS_RECORD_PROBE, file.getFullPathName(), prefix, juce::String (entriesPerProbe) }));
        }
        for (auto& probe : probes)
        {
            ASSERT_TRUE (probe->waitForProcessToFinish (probeTimeoutMs));
            EXPECT_EQ (probe->getExitCode(), 0u) << probe->readAllProcessOutput();
        }

        std::set<juce::String> expected;
        for (const auto& prefix : prefixes)
            for (int i = 1; i < entriesPerProbe; i += 2)
                expected.insert ("/downloads/" + prefix + "-" + juce::String (i));
        const auto paths = pathsOf (entriesOnDisk());
        EXPECT_EQ (std::set (paths.begin(), paths.end()), expected);
        EXPECT_EQ (paths.size(), expected.size());
    }
} // namespace
} // namespace tolvin
