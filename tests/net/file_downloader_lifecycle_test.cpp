#include "net/file_downloader.h"

#include "tests/net/file_downloader_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tolvin::test
{
namespace
{
    /** Slow enough that a test sees the transfer running, fast enough to end. */
    StandinFault slowly (const std::string& path)
    {
        return {
            .kind = "trickle", .path = path, .method = "GET", .parameters = { { "bytes", 100 }, { "interval", 0.05 } }
        };
    }

    // A link planted at the part file's or the destination's name, as another
    // user could in a shared folder, is never written through.
    TEST_F (FileDownloaderTest, NeverWritesThroughALink)
    {
        const auto url = makeFile ("linked.bin", 1000);
        const auto target = folder / "victim";
        ASSERT_TRUE (target.replaceWithText ("precious"));

        const auto partDestination = folder / "part-linked.bin";
        ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(),
                              FileDownloader::partFileOf (partDestination).getFullPathName().toRawUTF8()),
                   0);
        EXPECT_EQ (describe (fetch (requestFor (url, "part-linked.bin", digestOf (1000)))), "Disk error");
        EXPECT_FALSE (partDestination.exists());

        const auto linkedDestination = folder / "linked.bin";
        ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), linkedDestination.getFullPathName().toRawUTF8()),
                   0);
        EXPECT_EQ (describe (fetch (requestFor (url, "linked.bin", digestOf (1000)))), "Complete");
        EXPECT_FALSE (linkedDestination.isSymbolicLink()) << "the rename replaces the link itself";
        EXPECT_EQ (contentOf (linkedDestination), fileBytes (1000));

        EXPECT_EQ (contentOf (target), "precious");
    }

    // An unreachable host never moves a finished-looking part file into place.
    TEST_F (FileDownloaderTest, AFailedProbeLeavesAnOldPartFileWhereItIs)
    {
        const auto destination = folder / "probe.bin";
        const auto bytes = fileBytes (1000);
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
        ASSERT_TRUE ((folder / "present.bin").replaceWithData (bytes.data(), bytes.size()));
        EXPECT_EQ (describe (fetch (requestFor (url, "present.bin", digestOf (2000)))), "Complete");

        auto kept = requestFor (url, "kept.bin");
        kept.keepRecord = true;
        EXPECT_EQ (describe (fetch (std::move (kept))), "Complete");
        ASSERT_TRUE (record->find (folder / "kept.bin").has_value()) << "a kept download keeps its record";
        auto again = requestFor (url, "kept.bin");
        again.keepRecord = true;
        EXPECT_EQ (describe (fetch (std::move (again))), "Complete");

        EXPECT_EQ (requestsWith ("GET").size(), 1u) << "only the first kept download transfers";
    }

    TEST_F (FileDownloaderTest, PausedDownloadEndsCancelledKeepingPartFileAndRecord)
    {
        const auto url = makeFile ("pause.bin", 100'000);
        server().addFault (slowly ("/pause.bin"));
        const auto destination = folder / "pause.bin";
        std::atomic<std::int64_t> received { 0 };
        std::promise<FileDownloader::Result> result;
        auto request = requestFor (url, "pause.bin", digestOf (100'000));
        request.onProgress = [&] (FileDownloader::Progress p) { received = p.received; };
        request.onComplete = [&] (FileDownloader::Result r) { result.set_value (r); };
        downloader->download (std::move (request), true);
        ASSERT_TRUE (eventually ([&] { return received > 0; }));

        downloader->cancel (destination);
        auto future = result.get_future();
        ASSERT_EQ (future.wait_for (replyLimit), std::future_status::ready);
        EXPECT_EQ (describe (future.get()), "Cancelled");
        EXPECT_TRUE (FileDownloader::partFileOf (destination).existsAsFile());
        EXPECT_TRUE (record->find (destination).has_value());
        EXPECT_FALSE (destination.exists());

        server().clearFaults();
        EXPECT_EQ (describe (fetch (requestFor (url, "pause.bin", digestOf (100'000)))), "Complete");
        EXPECT_EQ (contentOf (destination), fileBytes (100'000));
        EXPECT_NE (requestsWith ("GET").back().header ("Range"), "bytes=0-") << "the second run resumes";
    }

    // Nine slow downloads: eight run, the ninth waits for a slot; a paused
    // waiting one ends Cancelled once a running one ends.
    TEST_F (FileDownloaderTest, RunsAtMostEightTransfersAndHandsSlotsOn)
    {
        const auto url = makeFile ("slot.bin", 2000);
        server().addFault (slowly ("/slot.bin"));
        std::vector<std::promise<FileDownloader::Result>> results (10);
        for (int i = 0; i < 10; ++i)
        {
            auto request = requestFor (url, "slot" + juce::String (i));
            request.onComplete = [&results, i] (FileDownloader::Result r) { results[(size_t)i].set_value (r); };
            downloader->download (std::move (request), true);
            if (i == FileDownloader::maxTransfers - 1)
            {
                ASSERT_TRUE (eventually ([&] { return downloader->getRunningTransfers() == 8; }));
            }
        }
        ASSERT_TRUE (eventually ([&] { return requestsWith ("HEAD").size() == 10; }));
        downloader->cancel (folder / "slot9");
        EXPECT_EQ (downloader->getRunningTransfers(), 8);
        EXPECT_EQ (requestsWith ("GET").size(), 8u);

        std::vector<std::string> outcomes;
        for (auto& result : results)
        {
            auto future = result.get_future();
            ASSERT_EQ (future.wait_for (replyLimit), std::future_status::ready);
            outcomes.push_back (describe (future.get()));
        }
        auto expected = std::vector<std::string> (9, "Complete");
        expected.push_back ("Cancelled");
        EXPECT_EQ (outcomes, expected);
        EXPECT_EQ (requestsWith ("GET").size(), 9u);
    }

    // Progress and completion come on the HTTP thread; the completion without
    // the downloader's lock, so it may start the next download itself.
    TEST_F (FileDownloaderTest, CallsBackOnTheHttpThreadAndLetsACompletionDownloadAgain)
    {
        const auto url = makeFile ("chain.bin", 3000);
        std::promise<std::thread::id> httpThread;
        context->send (get (url), [&httpThread] (HttpReply) { httpThread.set_value (std::this_thread::get_id()); });
        const auto httpThreadId = httpThread.get_future().get();

        std::vector<std::thread::id> progressThreads;
        std::optional<std::thread::id> completionThread;
        std::promise<FileDownloader::Result> chained;
        auto first = requestFor (url, "first.bin", digestOf (3000));
        first.onProgress = [&] (FileDownloader::Progress) { progressThreads.push_back (std::this_thread::get_id()); };
        first.onComplete = [&] (FileDownloader::Result)
        {
            completionThread = std::this_thread::get_id();
            auto next = requestFor (url, "second.bin", digestOf (3000));
            next.onComplete = [&chained] (FileDownloader::Result r) { chained.set_value (r); };
            downloader->download (std::move (next), true);
        };
        downloader->download (std::move (first), true);

        auto future = chained.get_future();
        ASSERT_EQ (future.wait_for (replyLimit), std::future_status::ready);
        EXPECT_EQ (describe (future.get()), "Complete");
        EXPECT_EQ (contentOf (folder / "second.bin"), fileBytes (3000));
        EXPECT_EQ (completionThread, httpThreadId);
        ASSERT_FALSE (progressThreads.empty());
        EXPECT_EQ (std::count (progressThreads.begin(), progressThreads.end(), httpThreadId),
                   static_cast<std::ptrdiff_t> (progressThreads.size()));
    }

    // The file is in place before the callbacks run, and the download is gone
    // even when one of them throws; the callbacks after it are not called.
    TEST_F (FileDownloaderTest, AThrowingCompletionIsLoggedAndStopsTheLaterOnes)
    {
        struct ThrowCase
        {
            const char* what;
            std::function<void()> raise;
            const char* logged;
        };
        const std::vector<ThrowCase> cases {
            { "a std::exception", [] { throw std::runtime_error ("boom"); },
              "Download: Completion callback threw: boom" },
            { "anything else", [] { throw 7; }, "Download: Completion callback threw an unknown exception." },
        };
        const auto url = makeFile ("throw.bin", 1000);
        const auto otherUrl = makeFile ("other.bin", 10);
        for (const auto& thrown : cases)
        {
            SCOPED_TRACE (thrown.what);
            const auto name = juce::String ("throw-") + juce::String (&thrown - cases.data());
            std::atomic<bool> laterCalled { false };
            auto first = requestFor (url, name);
            first.onComplete = [&thrown] (FileDownloader::Result) { thrown.raise(); };
            auto later = requestFor (url, name);
            later.onComplete = [&laterCalled] (FileDownloader::Result) { laterCalled = true; };
            downloader->download (std::move (first), true);
            downloader->download (std::move (later), true);

            ASSERT_TRUE (eventually ([&] { return capture->contains (thrown.logged); }));
            EXPECT_EQ (contentOf (folder / name), fileBytes (1000));
            EXPECT_EQ (describe (fetch (requestFor (otherUrl, name))), "Complete")
                << "a download still active would refuse another URL";
            EXPECT_FALSE (laterCalled);
        }
    }

    // The destination turns into a folder while the transfer runs: the part
    // file cannot take its place, and what is there stays.
    TEST_F (FileDownloaderTest, AFileThatCannotBePutInPlaceIsADiskErrorAndLeavesTheDestination)
    {
        const auto url = makeFile ("blocked.bin", 2000);
        server().addFault (slowly ("/blocked.bin"));
        const auto destination = folder / "blocked.bin";
        std::atomic<std::int64_t> received { 0 };
        std::promise<FileDownloader::Result> result;
        auto request = requestFor (url, "blocked.bin", digestOf (2000));
        request.onProgress = [&] (FileDownloader::Progress p) { received = p.received; };
        request.onComplete = [&] (FileDownloader::Result r) { result.set_value (r); };
        downloader->download (std::move (request), true);
        ASSERT_TRUE (eventually ([&] { return received > 0; }));
        ASSERT_TRUE (destination.createDirectory().wasOk());
        ASSERT_TRUE (destination.getChildFile ("inside").replaceWithText ("old"));

        auto future = result.get_future();
        ASSERT_EQ (future.wait_for (replyLimit), std::future_status::ready);
        EXPECT_EQ (describe (future.get()), "Disk error");
        EXPECT_TRUE (capture->contains ("Download: Installing "
                                        + FileDownloader::partFileOf (destination).getFullPathName().toStdString()));
        EXPECT_EQ (destination.getChildFile ("inside").loadFileAsString(), "old");
        EXPECT_EQ (contentOf (FileDownloader::partFileOf (destination)), fileBytes (2000));
        EXPECT_EQ (requestsWith ("GET").size(), 1u) << "a file that cannot be put in place is not fetched again";
    }

    // Nothing may reach a downloader that has gone: every completion is in
    // before the destructor returns.
    TEST_F (FileDownloaderTest, DestructionStopsEveryDownloadAndWaitsForItsCompletion)
    {
        const auto url = makeFile ("late.bin", 100'000);
        server().addFault (slowly ("/late.bin"));
        auto results = std::make_shared<std::vector<std::string>>();
        for (const auto* name : { "late1", "late2" })
        {
            auto request = requestFor (url, name);
            request.onComplete = [results] (FileDownloader::Result r) { results->push_back (describe (r)); };
            downloader->download (std::move (request), true);
        }
        ASSERT_TRUE (eventually ([&] { return downloader->getRunningTransfers() == 2; }));

        downloader.reset();
        EXPECT_EQ (*results, (std::vector<std::string> { "Cancelled", "Cancelled" }));
    }
} // namespace
} // namespace tolvin::test
