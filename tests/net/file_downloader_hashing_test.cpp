/*
 * Checks that bytes already on disk are hashed as a pool job, and that the download waits for that
 * job while other requests go on. HeldWorker takes the pool's place and keeps the job, which
 * freezes the download between its probe and its transfer. The test looks at the server's log in
 * that gap, then calls runAll to make the digest on its own thread and follows the download to its
 * end. It runs once with a whole destination file and once with a partial one.
 */
#include "net/file_downloader.h"

#include "tests/net/file_downloader_fixture.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <vector>

namespace tolvin::test
{
namespace
{
    /** A pool that keeps every callable it is given until the test runs them. */
    class HeldWorker : public Worker
    {
    public:
        std::uint32_t addJob (LockfreeThreadPool::Job&) override
        {
            ADD_FAILURE() << "only callables are expected";
            return 0;
        }

        // The two optional numbers are ignored: callables are kept, and later run, in the order
        // they came. The lock is needed because the downloader adds from another thread while the
        // test polls getNumJobs.
        void addJob (Callable callable, std::optional<std::uint64_t>, std::optional<std::uint64_t>) override
        {
            const std::lock_guard lock (mutex);
            held.push_back (std::move (callable));
        }

        // Both removals report success but leave held as it is, so a callable leaves only through
        // runAll.
        bool removeJobs (std::uint64_t, int) override { return true; }
        bool removeJob (LockfreeThreadPool::Job&, int) override { return true; }
        LockfreeThreadPool::TryAddResult tryAddJob (LockfreeThreadPool::Job&) override
        {
            ADD_FAILURE() << "only callables are expected";
            return LockfreeThreadPool::TryAddResult::ringFullOrBusy;
        }

        std::int64_t getNumJobs() const override
        {
            const std::lock_guard lock (mutex);
            return static_cast<std::int64_t> (held.size());
        }

        /** Runs the held callables on the calling thread. */
        void runAll()
        {
            // Taken out under the lock but run without it, so a callable may itself add a job
            // without a deadlock. Such a job stays held until the next runAll.
            std::vector<Callable> taken;
            {
                const std::lock_guard lock (mutex);
                taken.swap (held);
            }
            for (auto& callable : taken)
                callable();
        }

    private:
        mutable std::mutex mutex;
        std::vector<Callable> held;
    };

    struct OnDiskCase
    {
        const char* what;
        bool destinationPresent; ///< else a part file of 600 of the 1000 bytes
        const char* range;       ///< of the transfer after the digest; nullptr: none
    };

    class BytesOnDisk : public FileDownloaderTest, public ::testing::WithParamInterface<OnDiskCase>
    {
    };

    // Hashing a whole file must not hold the HTTP thread: the pool does it, the
    // HTTP thread goes on meanwhile, and the transfer waits for the digest.
    TEST_P (BytesOnDisk, AreHashedOnThePoolBeforeTheTransferStarts)
    {
        const auto& param = GetParam();
        const auto url = makeFile ("held.bin", 1000);
        const auto otherUrl = makeFile ("other.bin", 10);
        const auto destination = folder / "held.bin";
        const auto bytes = fileBytes (1000);
        if (param.destinationPresent)
        {
            ASSERT_TRUE (destination.replaceWithData (bytes.data(), bytes.size()));
        }
        else
        {
            // Sets up an interrupted earlier run: 600 bytes in the part file, and a record with
            // the server's own date, the full size and the digest, so that the download can go on
            // from there.
            ASSERT_TRUE (FileDownloader::partFileOf (destination).replaceWithData (bytes.data(), 600));
            record->update ({ .url = CurlUrl (url),
                              .lastModified = lastModifiedOf (url),
                              .path = destination,
                              .contentLength = 1000,
                              .sha256 = digestOf (1000) });
        }

        HeldWorker hashing;
        FileDownloader held (*context, hashing, *record);
        // Its destruction waits for the digest: a test that stops early still lets it come.
        const juce::ScopeGuard releaseHashing { [&hashing] { hashing.runAll(); } };
        std::promise<FileDownloader::Result> result;
        auto future = result.get_future();
        auto request = requestFor (url, "held.bin", digestOf (1000));
        request.onComplete = [&result] (FileDownloader::Result r) { result.set_value (r); };
        held.download (std::move (request), true);

        // The held job shows that the download has reached its hashing step; the checks below
        // would prove nothing before that.
        ASSERT_TRUE (eventually ([&] { return hashing.getNumJobs() == 1; }));
        EXPECT_FALSE (sendAndWait (get (otherUrl)).outcome()) << "the HTTP thread is free while the digest is made";
        // The one GET is the request for other.bin just above; a transfer of held.bin would make
        // it two.
        EXPECT_EQ (requestsWith ("GET").size(), 1u) << "no transfer before the digest";
        EXPECT_NE (future.wait_for (std::chrono::seconds (0)), std::future_status::ready);

        hashing.runAll();
        ASSERT_EQ (future.wait_for (replyLimit), std::future_status::ready);
        EXPECT_EQ (describe (future.get()), "Complete");
        EXPECT_EQ (contentOf (destination), bytes);
        const auto gets = requestsWith ("GET");
        // The GET for other.bin counts here too: a present destination needs no transfer, which
        // leaves 1, while the resumed part file adds its own and makes 2.
        ASSERT_EQ (gets.size(), param.range != nullptr ? 2u : 1u);
        if (param.range != nullptr)
        {
            EXPECT_EQ (gets.back().header ("Range"), param.range);
        }
    }

    // With bytes 0 to 599 in the part file, the transfer has to start at byte 600, hence
    // "bytes=600-".
    INSTANTIATE_TEST_SUITE_P (Cases, BytesOnDisk,
                              ::testing::Values (OnDiskCase { "a present destination", true, nullptr },
                                                 OnDiskCase { "a resumed part file", false, "bytes=600-" }),
                              NameFromWhat());
} // namespace
} // namespace tolvin::test
