#include "net/file_downloader.h"

#include "tests/net/file_downloader_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <unistd.h>

namespace tolvin::test
{
namespace
{
    using namespace std::chrono_literals;

    /** Slow enough that a test sees the transfer running, fast enough to end. */
    StandinFault slowly (const std::string& path)
    {
        // The fault is for GET alone, so probes are not slowed. At 100 bytes a step, a file of
        // 2000 bytes takes 20 steps and one of 100'000 takes 1000, which leaves a pause or a
        // destruction plenty to interrupt.
        return {
            .kind = "trickle", .path = path, .method = "GET", .parameters = { { "bytes", 100 }, { "interval", 0.05 } }
        };
    }

    /** Waits until the condition holds; false when it never did in the limit. */
    template <typename Condition>
    bool eventually (Condition condition)
    {
        // The condition is checked before the clock, so one that holds on the last wake-up counts
        // even if the limit has just passed. It runs on the test's thread, often while the HTTP
        // thread works.
        const auto end = std::chrono::steady_clock::now() + CurlContextTest::replyLimit;
        while (! condition())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for (5ms);
        }
        return true;
    }

    // A link planted at the part file's or the destination's name, as another
    // user could in a shared folder, is never written through.
    TEST_F (FileDownloaderTest, NeverWritesThroughALink)
    {
        const auto url = makeFile ("linked.bin", 1000);
        const auto target = folder / "victim";
        ASSERT_TRUE (target.replaceWithText ("precious"));

        const auto partDestination = folder / "part-linked.bin";
        // With the link at the part file's name, the download has to fail before it has anything
        // to move, so no destination appears.
        ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(),
                              FileDownloader::partFileOf (partDestination).getFullPathName().toRawUTF8()),
                   0);
        EXPECT_EQ (describe (fetch (requestFor (url, "part-linked.bin", digestOf (1000)))), "Disk error");
        EXPECT_FALSE (partDestination.exists());

        const auto linkedDestination = folder / "linked.bin";
        // Here the link leads to a file whose digest does not match, so it does not pass for a
        // finished download. The bytes go to a part file of their own, which then takes the link's
        // name.
        ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), linkedDestination.getFullPathName().toRawUTF8()),
                   0);
        EXPECT_EQ (describe (fetch (requestFor (url, "linked.bin", digestOf (1000)))), "Complete");
        EXPECT_FALSE (linkedDestination.isSymbolicLink()) << "the rename replaces the link itself";
        EXPECT_EQ (contentOf (linkedDestination), fileBytes (1000));

        // Checked once after both halves: a write through either link would have changed the text.
        EXPECT_EQ (contentOf (target), "precious");
    }

    // An unreachable host never moves a finished-looking part file into place.
    TEST_F (FileDownloaderTest, AFailedProbeLeavesAnOldPartFileWhereItIs)
    {
        const auto destination = folder / "probe.bin";
        const auto bytes = fileBytes (1000);
        // The part file has all 1000 bytes and the request below gives no digest, so only the
        // failed probe stands between it and the destination.
        ASSERT_TRUE (FileDownloader::partFileOf (destination).replaceWithData (bytes.data(), bytes.size()));
        const auto url = makeFile ("probe.bin", 1000);
        server().addFault (
            { .kind = "status", .path = "/probe.bin", .method = "HEAD", .parameters = { { "status", 404 } } });

        EXPECT_EQ (describe (fetch (requestFor (url, "probe.bin"))), "404");
        EXPECT_FALSE (destination.exists());
        EXPECT_TRUE (FileDownloader::partFileOf (destination).existsAsFile());
    }

    TEST_F (FileDownloaderTest, SkipsAFileAlreadyPresentOrUnchangedOnTheServer)
    {
        const auto url = makeFile ("present.bin", 2000);
        const auto bytes = fileBytes (2000);
        // The file's digest matches the one requested, so this download completes without a GET.
        ASSERT_TRUE ((folder / "present.bin").replaceWithData (bytes.data(), bytes.size()));
        EXPECT_EQ (describe (fetch (requestFor (url, "present.bin", digestOf (2000)))), "Complete");

        // No digest is given this time. The first run leaves a record because keepRecord is set,
        // and the second can compare that record with the server's answer instead of transferring
        // again.
        auto kept = requestFor (url, "kept.bin");
        kept.keepRecord = true;
        EXPECT_EQ (describe (fetch (std::move (kept))), "Complete");
        ASSERT_TRUE (record->find (folder / "kept.bin").has_value()) << "a kept download keeps its record";
        auto again = requestFor (url, "kept.bin");
        again.keepRecord = true;
        EXPECT_EQ (describe (fetch (std::move (again))), "Complete");

        // The three downloads add up as 0 for the present file, 1 for the first kept one and 0 for
        // its repeat.
        EXPECT_EQ (requestsWith ("GET").size(), 1u) << "only the first kept download transfers";
    }

    TEST_F (FileDownloaderTest, PausedDownloadEndsCancelledKeepingPartFileAndRecord)
    {
        const auto url = makeFile ("pause.bin", 100'000);
        server().addFault (slowly ("/pause.bin"));
        const auto destination = folder / "pause.bin";
        // Atomic because the progress callback writes it while the test polls it.
        std::atomic<std::int64_t> received { 0 };
        std::promise<FileDownloader::Result> result;
        auto request = requestFor (url, "pause.bin", digestOf (100'000));
        request.onProgress = [&] (FileDownloader::Progress p) { received = p.received; };
        request.onComplete = [&] (FileDownloader::Result r) { result.set_value (r); };
        downloader->download (std::move (request), true);
        // Waits for the first bytes, so that the cancel meets a running transfer and there is
        // something in the part file to resume from.
        ASSERT_TRUE (eventually ([&] { return received > 0; }));

        downloader->cancel (destination);
        auto future = result.get_future();
        ASSERT_EQ (future.wait_for (replyLimit), std::future_status::ready);
        EXPECT_EQ (describe (future.get()), "Cancelled");
        EXPECT_TRUE (FileDownloader::partFileOf (destination).existsAsFile());
        EXPECT_TRUE (record->find (destination).has_value());
        EXPECT_FALSE (destination.exists());

        // Lets the rest of the file come at full speed, within fetch's time limit.
        server().clearFaults();
        EXPECT_EQ (describe (fetch (requestFor (url, "pause.bin", digestOf (100'000)))), "Complete");
        EXPECT_EQ (contentOf (destination), fileBytes (100'000));
        // A transfer from the start also sends a range, "bytes=0-", so the header's presence alone
        // would not show a resume. The exact offset depends on when the cancel took effect.
        EXPECT_NE (requestsWith ("GET").back().header ("Range"), "bytes=0-") << "the second run resumes";
    }

    // Nine slow downloads: eight run, the ninth waits for a slot; a paused
    // waiting one ends Cancelled once a running one ends.
    TEST_F (FileDownloaderTest, RunsAtMostEightTransfersAndHandsSlotsOn)
    {
        const auto url = makeFile ("slot.bin", 2000);
        server().addFault (slowly ("/slot.bin"));
        // Sized once up front, since the callbacks refer to its elements by index until the last
        // download ends.
        std::vector<std::promise<FileDownloader::Result>> results (10);
        for (int i = 0; i < 10; ++i)
        {
            auto request = requestFor (url, "slot" + juce::String (i));
            request.onComplete = [&results, i] (FileDownloader::Result r) { results[(size_t)i].set_value (r); };
            downloader->download (std::move (request), true);
            // At i = 7 the first eight must be running before more are added. This settles who
            // waits: slot0 to slot7 hold the slots, slot8 and slot9 queue behind them.
            if (i == FileDownloader::maxTransfers - 1)
            {
                ASSERT_TRUE (eventually ([&] { return downloader->getRunningTransfers() == 8; }));
            }
        }
        // Ten HEADs against eight GETs show that probes do not wait for a slot; only transfers do.
        ASSERT_TRUE (eventually ([&] { return requestsWith ("HEAD").size() == 10; }));
        downloader->cancel (folder / "slot9");
        // Cancelling slot9 frees nothing, as it held no slot, and must not let slot8 start early.
        EXPECT_EQ (downloader->getRunningTransfers(), 8);
        EXPECT_EQ (requestsWith ("GET").size(), 8u);

        std::vector<std::string> outcomes;
        for (auto& result : results)
        {
            auto future = result.get_future();
            ASSERT_EQ (future.wait_for (replyLimit), std::future_status::ready);
            outcomes.push_back (describe (future.get()));
        }
        // Results are gathered by index, not in order of completion, so the cancelled slot9 comes
        // last.
        auto expected = std::vector<std::string> (9, "Complete");
        expected.push_back ("Cancelled");
        EXPECT_EQ (outcomes, expected);
        // Eight from the first runners and one from slot8, which took over a freed slot; slot9
        // never asked for its bytes.
        EXPECT_EQ (requestsWith ("GET").size(), 9u);
    }

    // Nothing may reach a downloader that has gone: every completion is in
    // before the destructor returns.
    TEST_F (FileDownloaderTest, DestructionStopsEveryDownloadAndWaitsForItsCompletion)
    {
        const auto url = makeFile ("late.bin", 100'000);
        server().addFault (slowly ("/late.bin"));
        auto results = std::make_shared<std::vector<std::string>>();
        // Both downloads share a URL but have their own destinations, which makes them two
        // separate transfers.
        for (const auto* name : { "late1", "late2" })
        {
            auto request = requestFor (url, name);
            request.onComplete = [results] (FileDownloader::Result r) { results->push_back (describe (r)); };
            downloader->download (std::move (request), true);
        }
        ASSERT_TRUE (eventually ([&] { return downloader->getRunningTransfers() == 2; }));

        // The results are read straight after this with no further wait, so a completion that came
        // after the destructor would be missing from the list. TearDown's own reset then finds
        // nothing left to destroy.
        downloader.reset();
        EXPECT_EQ (*results, (std::vector<std::string> { "Cancelled", "Cancelled" }));
    }
} // namespace
} // namespace tolvin::test
