/*
 * Runs downloads against a test server and judges them by the described result, the files on disk,
 * the record and the requests the server saw. A test first puts a file on the server, then sets up
 * a fault or a leftover part file with its record, and starts the download last, since these
 * decide what the downloader meets. A HEAD probe comes before the transfer, and the Range header
 * of a GET shows whether the downloader resumed or began again. Failures, resumes and misplaced
 * answers are tables of cases, where the expected number of GETs tells a retry from a single
 * attempt.
 */
#include "net/file_downloader.h"

#include "tests/net/file_downloader_fixture.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <unistd.h>

namespace tolvin::test
{
namespace
{
    using Outcome = FileDownloader::Outcome;

    TEST_F (FileDownloaderTest, FetchesAVerifiedFileAndForgetsItsRecord)
    {
        const auto url = makeFile ("whole.bin", 100'000);
        const auto destination = folder / "whole.bin";
        std::vector<FileDownloader::Progress> progress;
        auto request = requestFor (url, "whole.bin", digestOf (100'000));
        // The callback fills a local vector by reference, so the vector has to outlive the
        // download; fetch hands back the result before the vector is read.
        request.onProgress = [&] (FileDownloader::Progress p) { progress.push_back (p); };

        EXPECT_EQ (describe (fetch (std::move (request))), "Complete");
        EXPECT_EQ (contentOf (destination), fileBytes (100'000));
        // After success the bytes exist only under the final name. A part file or record left
        // behind could be taken for an unfinished download next time.
        EXPECT_FALSE (FileDownloader::partFileOf (destination).exists());
        EXPECT_FALSE (record->find (destination).has_value());
        ASSERT_FALSE (progress.empty());
        EXPECT_EQ (progress.back().received, 100'000);
        EXPECT_EQ (progress.back().contentLength, 100'000);
        const auto gets = requestsWith ("GET");
        ASSERT_EQ (gets.size(), 1u);
        EXPECT_EQ (gets[0].header ("Range"), "bytes=0-") << "a transfer from 0 still asks for a range";
        EXPECT_EQ (requestsWith ("HEAD").size(), 1u);
    }

    // Failures of the destination come at once, on the caller's thread, and send nothing.
    TEST_F (FileDownloaderTest, RefusesADestinationWithoutFolderOrThatIsAFolder)
    {
        // The URL is good, so the destination is the one thing that can fail here.
        const auto url = makeFile ("any.bin", 10);
        ASSERT_TRUE ((folder / "taken").createDirectory());
        for (const auto* name : { "missing/any.bin", "taken" })
        {
            // Both stay empty until onComplete runs, which tells a callback that never came from
            // one with an unexpected result.
            std::optional<std::thread::id> calledOn;
            std::optional<FileDownloader::Result> result;
            auto request = requestFor (url, name);
            request.onComplete = [&] (FileDownloader::Result r)
            {
                calledOn = std::this_thread::get_id();
                result = r;
            };
            // Calls download directly instead of fetch: the result must be there when download
            // returns, so the checks below don't wait for anything.
            downloader->download (std::move (request), true);
            ASSERT_TRUE (result.has_value()) << name;
            EXPECT_EQ (describe (*result), "Disk error") << name;
            EXPECT_EQ (calledOn, std::this_thread::get_id()) << name;
        }
        // Not even the HEAD probe went out for either name.
        EXPECT_TRUE (server().requests().empty());
    }

    // Two requests with the same URL and destination share one transfer, and both get its progress
    // and result. A third with the same destination but another URL is refused, since two sources
    // can't fill one file.
    TEST_F (FileDownloaderTest, JoinsASecondRequestOfTheSameFileAndRefusesOneFromAnotherUrl)
    {
        const auto url = makeFile ("shared.bin", 50'000);
        const auto other = makeFile ("other.bin", 10);
        // Slows the transfer to pieces of 10,000 bytes, five for this file, so that it is still
        // running when the second and third requests arrive.
        server().addFault ({ .kind = "trickle",
                             .path = "/shared.bin",
                             .method = "GET",
                             .parameters = { { "bytes", 10'000 }, { "interval", 0.05 } } });

        std::promise<FileDownloader::Result> first, second;
        std::vector<std::int64_t> firstSeen, secondSeen;
        auto a = requestFor (url, "shared.bin", digestOf (50'000));
        a.onProgress = [&] (FileDownloader::Progress p) { firstSeen.push_back (p.received); };
        a.onComplete = [&] (FileDownloader::Result r) { first.set_value (r); };
        auto b = requestFor (url, "shared.bin", digestOf (50'000));
        b.onProgress = [&] (FileDownloader::Progress p) { secondSeen.push_back (p.received); };
        b.onComplete = [&] (FileDownloader::Result r) { second.set_value (r); };
        downloader->download (std::move (a), true);
        downloader->download (std::move (b), true);

        // This fetch returns with its refusal while the shared transfer goes on; the two earlier
        // requests must still complete afterwards.
        EXPECT_EQ (describe (fetch (requestFor (other, "shared.bin"))), "Internal error (duplicate)");

        auto firstResult = first.get_future();
        auto secondResult = second.get_future();
        ASSERT_EQ (firstResult.wait_for (replyLimit), std::future_status::ready);
        ASSERT_EQ (secondResult.wait_for (replyLimit), std::future_status::ready);
        EXPECT_EQ (describe (firstResult.get()), "Complete");
        EXPECT_EQ (describe (secondResult.get()), "Complete");
        // Both futures are ready by now, so the vectors no longer change. Equal lists mean the
        // joined request missed none of the progress the first one saw.
        EXPECT_EQ (firstSeen, secondSeen);
        EXPECT_EQ (requestsWith ("GET").size(), 1u);
        EXPECT_EQ (contentOf (folder / "shared.bin"), fileBytes (50'000));
    }

    // One row of the failure table: the fault to set, and the result, number of GETs and log text
    // it must lead to.
    struct FailureCase
    {
        const char* what;
        // Leaves the path open; the test body fills it in, so a row doesn't depend on the file's
        // name.
        StandinFault fault;
        const char* result;
        // 0 means the probe failed and no transfer began, 1 a transfer that wasn't retried, 2 a
        // transfer with one retry.
        std::size_t gets;
        // A fragment that must appear somewhere in the captured log, not a whole line.
        const char* logged;
    };

    // Sets no count, so the fault also meets the retry: the row with 500 on the transfer expects
    // two GETs and still ends in 500.
    StandinFault statusFault (const std::string& method, int status)
    {
        return { .kind = "status", .method = method, .parameters = { { "status", status } } };
    }

    class FailingDownload : public FileDownloaderTest, public ::testing::WithParamInterface<FailureCase>
    {
    };

    // An existing destination stays as it was whatever fails.
    TEST_P (FailingDownload, EndsAsItsFailureSaysAndLeavesTheDestination)
    {
        const auto url = makeFile ("fail.bin", 5000);
        const auto destination = folder / "fail.bin";
        // Old content is in place before the download, so a failed attempt that wrote to the
        // destination instead of the part file would show.
        ASSERT_TRUE (destination.replaceWithText ("old"));
        // Works on a copy, because the parameter is const and the path has to be added.
        auto fault = GetParam().fault;
        fault.path = "/fail.bin";
        server().addFault (fault);

        EXPECT_EQ (describe (fetch (requestFor (url, "fail.bin", digestOf (5000)))), GetParam().result);
        EXPECT_EQ (requestsWith ("GET").size(), GetParam().gets);
        EXPECT_EQ (contentOf (destination), "old");
        EXPECT_TRUE (capture->contains (GetParam().logged));
    }

    // The rows pin down which failures earn a second attempt. A 500, a checksum mismatch and a
    // broken connection are retried once, while a 503 ends the download at once. A 500 on the
    // probe is retried too, as its log text shows, yet expects 0 GETs because the transfer is
    // never reached. The flipped offsets 10 and 4000 both lie within the 5000 bytes of the file.
    INSTANTIATE_TEST_SUITE_P (
        Faults, FailingDownload,
        ::testing::Values (
            FailureCase { "flipped bytes twice",
                          { .kind = "flip",
                            .method = "GET",
                            .parameters = { { "offsets", juce::var (juce::Array<juce::var> { 10, 4000 }) } } },
                          "Checksum mismatch",
                          2,
                          "Download: Failed (corrupted: true" },
            FailureCase { "503 on the probe", statusFault ("HEAD", 503), "503", 0,
                          "Download: Failed, won't retry (503): " },
            FailureCase { "500 on the probe", statusFault ("HEAD", 500), "500", 0, "Download: Retrying " },
            FailureCase { "500 on the transfer", statusFault ("GET", 500), "500", 2,
                          "Download: Failed, won't retry (500): " },
            FailureCase { "503 on the transfer", statusFault ("GET", 503), "503", 1,
                          "Download: Failed, won't retry (503): " },
            FailureCase { "a connection that breaks off",
                          { .kind = "drop", .method = "GET", .parameters = { { "after", 1000 } } },
                          "Transferred a partial file",
                          2,
                          "Download: Failed, won't retry (Transferred a partial file): " }),
        NameFromWhat());

    // A flipped byte in the first attempt only: the retry from 0 heals it.
    TEST_F (FileDownloaderTest, RetriesACorruptAttemptOnceFromZero)
    {
        const auto url = makeFile ("heal.bin", 5000);
        // With a count of 1 the fault is used up by the first GET, and the retry receives the true
        // bytes.
        server().addFault ({ .kind = "flip", .path = "/heal.bin", .method = "GET", .count = 1 });
        EXPECT_EQ (describe (fetch (requestFor (url, "heal.bin", digestOf (5000)))), "Complete");
        EXPECT_EQ (contentOf (folder / "heal.bin"), fileBytes (5000));
        const auto gets = requestsWith ("GET");
        ASSERT_EQ (gets.size(), 2u);
        // Resuming would keep the flipped byte, and the digest would fail again; a corrupt attempt
        // therefore has to be fetched anew in full.
        EXPECT_EQ (gets[1].header ("Range"), "bytes=0-");
    }

    // A connection that breaks off loses nothing: the retry asks for the rest, and a
    // second break leaves the bytes that came for the next download to resume.
    TEST_F (FileDownloaderTest, RetriesABrokenOffTransferFromWhereItBrokeOff)
    {
        const auto url = makeFile ("resumed.bin", 5000);
        // Each of the two drops comes after 1000 bytes of its own answer. The first GET brings
        // bytes 0 to 999, the retry 1000 to 1999, and the part file then holds 2000.
        server().addFault ({ .kind = "drop",
                             .path = "/resumed.bin",
                             .method = "GET",
                             .count = 2,
                             .parameters = { { "after", 1000 } } });
        EXPECT_EQ (describe (fetch (requestFor (url, "resumed.bin", digestOf (5000)))), "Transferred a partial file");
        EXPECT_EQ (FileDownloader::partFileOf (folder / "resumed.bin").getSize(), 2000);

        EXPECT_EQ (describe (fetch (requestFor (url, "resumed.bin", digestOf (5000)))), "Complete");
        EXPECT_EQ (contentOf (folder / "resumed.bin"), fileBytes (5000));
        const auto gets = requestsWith ("GET");
        // Two GETs belong to the first download and one to the second, which meets no fault and
        // fetches the remaining 3000 bytes.
        ASSERT_EQ (gets.size(), 3u);
        EXPECT_EQ (gets[1].header ("Range"), "bytes=1000-");
        EXPECT_EQ (gets[2].header ("Range"), "bytes=2000-");
    }

    /** What of the record disagrees with the server or the request. */
    enum class Mismatch
    {
        none,
        lastModified,
        contentLength,
        digest
    };

    // One row of the resume table: the part file found on disk, the field of the record that is
    // off, and the range and log text expected.
    struct ResumeCase
    {
        const char* what;
        std::int64_t partBytes;
        Mismatch mismatch;
        const char* range;
        // A resumed download logs where it starts, in whole megabytes, so 600 bytes read as 0MB.
        // One that starts over goes straight on to a slash.
        const char* begin;
        // Handed to fetch as its second argument. When false it also rules out resuming, even if
        // part file and record agree.
        bool allowRetry = true;
    };

    class Resume : public FileDownloaderTest, public ::testing::WithParamInterface<ResumeCase>
    {
    };

    // Whatever is resumed, the digest covers the whole file.
    TEST_P (Resume, ContinuesOnlyAPartFileTheRecordVouchesFor)
    {
        const auto url = makeFile ("resume.bin", 1000);
        const auto destination = folder / "resume.bin";
        const auto& param = GetParam();
        // The part file must hold the true beginning of the served file: the resumed row joins its
        // 600 bytes to the 400 that follow, and the digest covers all 1000.
        ASSERT_TRUE (FileDownloader::partFileOf (destination)
                         .replaceWithData (fileBytes (param.partBytes).data(), static_cast<size_t> (param.partBytes)));
        // Exactly one field is off per mismatch: the time by 1, the length 2000 instead of 1000,
        // or the digest of 999 bytes. With none of them off, the length of the part file and
        // allowRetry decide.
        record->update ({ .url = CurlUrl (url),
                          .lastModified = lastModifiedOf (url) + (param.mismatch == Mismatch::lastModified ? 1 : 0),
                          .path = destination,
                          .contentLength = param.mismatch == Mismatch::contentLength ? 2000 : 1000,
                          .sha256 = digestOf (param.mismatch == Mismatch::digest ? 999 : 1000) });

        EXPECT_EQ (describe (fetch (requestFor (url, "resume.bin", digestOf (1000)), param.allowRetry)), "Complete");
        EXPECT_EQ (contentOf (destination), fileBytes (1000));
        const auto gets = requestsWith ("GET");
        // A single GET shows that the choice between resuming and starting over falls before the
        // transfer, not after a failed attempt.
        ASSERT_EQ (gets.size(), 1u);
        EXPECT_EQ (gets[0].header ("Range"), param.range);
        EXPECT_TRUE (capture->contains (param.begin));
    }

    // Only a part file shorter than the file, with a matching record and leave to resume, leads to
    // a range above 0. At 1000 of 1000 bytes nothing is left to ask for, so the download starts
    // over instead of requesting an empty range.
    INSTANTIATE_TEST_SUITE_P (
        Cases, Resume,
        ::testing::Values (
            ResumeCase { "600 of 1000", 600, Mismatch::none, "bytes=600-", "Download: Begin (from 0MB): " },
            ResumeCase { "as long as the file", 1000, Mismatch::none, "bytes=0-", "Download: Begin /" },
            ResumeCase { "longer than the file", 1200, Mismatch::none, "bytes=0-", "Download: Begin /" },
            ResumeCase { "a changed file", 600, Mismatch::lastModified, "bytes=0-", "Download: Begin /" },
            ResumeCase { "another size", 600, Mismatch::contentLength, "bytes=0-", "Download: Begin /" },
            ResumeCase { "another digest", 600, Mismatch::digest, "bytes=0-", "Download: Begin /" },
            ResumeCase { "a download that may not resume", 600, Mismatch::none, "bytes=0-", "Download: Begin /",
                         false }),
        NameFromWhat());

    // Text bytes, since a fault's body reaches the stand-in as a JSON string;
    // no two neighbours repeat, so a piece at a wrong offset shows.
    std::string textBytes()
    {
        // The letters run a, h, o, v, c and repeat after 26 bytes. The misplaced answers below are
        // off by 200, which is 18 past a multiple of 26, so a shifted piece can't match by chance.
        std::string bytes (1000, ' ');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char> ('a' + (i * 7) % 26);
        return bytes;
    }

    // Builds a 206 answer that starts at first whatever range was asked for, with header and body
    // in agreement. For 400 the header says 400-999/1000 and the body has 600 bytes.
    StandinFault rangeAnswer (int first)
    {
        return { .kind = "status",
                 .parameters = { { "status", 206 },
                                 { "headers", juce::JSON::parse ("{\"Content-Range\": \"bytes " + juce::String (first)
                                                                 + "-999/1000\"}") },
                                 { "body", juce::String (textBytes().substr (static_cast<size_t> (first))) } } };
    }

    // One row of the misplaced answers; gets is 1 if the answer can still be used and 2 if a new
    // request is needed.
    struct AnswerCase
    {
        const char* what;
        StandinFault fault;
        std::size_t gets;
    };

    class MisplacedAnswer : public FileDownloaderTest, public ::testing::WithParamInterface<AnswerCase>
    {
    };

    // A resume from 600 whose answer does not start at 600.
    TEST_P (MisplacedAnswer, NeverWritesAtTheWrongOffset)
    {
        const auto bytes = textBytes();
        const auto source = server().dataFolder().getChildFile ("files/range.txt");
        ASSERT_TRUE (source.replaceWithData (bytes.data(), bytes.size()));
        const auto url = server().files() + "/range.txt";
        const auto destination = folder / "range.txt";
        const auto digest = sha256 (bytes.data(), bytes.size()).value();
        // Part file and record agree with the server in every field, so the downloader does ask
        // for bytes=600- and meets the fault while resuming.
        ASSERT_TRUE (FileDownloader::partFileOf (destination).replaceWithData (bytes.data(), 600));
        record->update ({ .url = CurlUrl (url),
                          .lastModified = lastModifiedOf (url),
                          .path = destination,
                          .contentLength = 1000,
                          .sha256 = digest });
        auto fault = GetParam().fault;
        fault.path = "/range.txt";
        fault.method = "GET";
        // Limits the fault to the first GET, so that a second attempt gets the real file.
        fault.count = 1;
        server().addFault (fault);

        EXPECT_EQ (describe (fetch (requestFor (url, "range.txt", digest))), "Complete");
        EXPECT_EQ (contentOf (destination), bytes);
        const auto gets = requestsWith ("GET");
        EXPECT_EQ (gets.size(), GetParam().gets);
        // With one GET the last request is the resume itself; with two it is the restart from 0.
        EXPECT_EQ (gets.back().header ("Range"), GetParam().gets == 1 ? "bytes=600-" : "bytes=0-");
    }

    // A whole file sent despite the range, or a piece from 400, covers everything from byte 600 on
    // and completes with one GET. A piece from 800 leaves 600 to 799 unfilled, so the file is
    // fetched again from 0.
    INSTANTIATE_TEST_SUITE_P (Answers, MisplacedAnswer,
                              ::testing::Values (AnswerCase { "Range ignored", { .kind = "ignore_range" }, 1 },
                                                 AnswerCase { "range from earlier", rangeAnswer (400), 1 },
                                                 AnswerCase { "range from later", rangeAnswer (800), 2 }),
                              NameFromWhat());
} // namespace
} // namespace tolvin::test
