/*
 * Tests asynchronous image loading through ProjectResources: loads run in a worker pool, their
 * results come back through the message loop, and finished images stay in a cache for later
 * requests. The fixture serves files from memory, counts how often each is opened and records
 * deliveries under the caller's number, so a test can tell a cache hit from a fresh load.
 * Callbacks and log lines need the loop to be pumped before a test looks at them, except for a
 * cache hit, which is delivered at once.
 */
#include "foundation/project_resources.h"
#include "foundation/worker_thread_pool.h"
#include "tests/foundation/memory_resource_container.h"
#include "tests/support/log_capture.h"
#include "tests/support/message_thread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace
{
using testing::ElementsAre;
using testing::ElementsAreArray;
using tolvin::ResampledImageData;
using tolvin::test::Gate;
using tolvin::test::pumpMessagesFor;
using tolvin::test::pumpMessagesUntil;

struct Delivery
{
    int caller;
    // Empty when the load failed; the callback is made in that case too.
    std::optional<ResampledImageData> image;
};

struct ImageCacheTest : testing::Test
{
    ImageCacheTest()
    {
        files.container->add ("Images/Logo.png", tolvin::test::makePng (40, 20));
        files.container->add ("Images/Other.png", tolvin::test::makePng (8, 8));
        // This file opens but does not decode, unlike the missing names used below, which are not
        // in the container at all.
        files.container->add ("Images/Broken.png", juce::MemoryBlock ("not an image", 12));
    }

    /** Asks for the image on behalf of the owner; the delivery is recorded under the caller's number. */
    void ask (int caller, const juce::String& path, int width, int height, juce::Component& owner)
    {
        resources->getImageAsync ({ { path, {} }, &owner, width, height },
                                  [this, caller] (std::optional<ResampledImageData> image) {
                                      // The image stays in this record, which keeps its pixels
                                      // shared with the cache until deliveries is cleared.
                                      deliveries.push_back ({ caller, std::move (image) });
                                  });
    }

    void ask (int caller, const juce::String& path, int width, int height) { ask (caller, path, width, height, owner); }

    /** Waits until the given number of deliveries arrived, and a little longer for stragglers. */
    bool waitForDeliveries (std::size_t count)
    {
        const bool arrived = pumpMessagesUntil ([&] { return deliveries.size() >= count; });
        // Without the extra time, a callback made once too often could arrive after the count was
        // reached and go unnoticed.
        pumpMessagesFor (std::chrono::milliseconds (150));
        return arrived;
    }

    std::vector<int> callers() const
    {
        std::vector<int> result;
        for (const auto& d : deliveries)
            result.push_back (d.caller);
        return result;
    }

    tolvin::test::LuaLogCapture log;
    tolvin::test::MemoryResources files;
    // One thread makes the loads run one after another; the test that destroys the resources
    // relies on this to keep its second job queued.
    tolvin::WorkerThreadPool worker { 1 };
    // Declared after the finder and the pool it is given, so it is destroyed before them. The
    // optional lets a test destroy it earlier still.
    std::optional<tolvin::ProjectResources> resources { std::in_place, files.finder, worker };
    juce::Component owner;
    std::vector<Delivery> deliveries;
};

TEST_F (ImageCacheTest, RequestsWhileLoadingShareOneLoadAndAreCalledBackInOrder)
{
    auto gate = std::make_shared<Gate>();
    // The closed gate keeps the load from finishing, so that all three requests meet it while it
    // is under way.
    files.container->holdStreamsAt (gate);
    for (int caller = 1; caller <= 3; ++caller)
        ask (caller, "Images/Logo.png", 20, 10);
    // Three callers but one pending entry: the count is of loads, not of callbacks.
    EXPECT_EQ (resources->getNumPendingImageRequests(), 1u);

    gate->open();
    ASSERT_TRUE (waitForDeliveries (3));
    EXPECT_THAT (callers(), ElementsAre (1, 2, 3));
    EXPECT_EQ (files.container->getNumOpened ("Images/Logo.png"), 1);
    EXPECT_EQ (resources->getNumPendingImageRequests(), 0u);
    for (const auto& d : deliveries)
    {
        ASSERT_TRUE (d.image.has_value());
        EXPECT_EQ (d.image->image, deliveries.front().image->image); // one pixel buffer
    }
}

TEST_F (ImageCacheTest, DestroyedRequesterIsNotCalledBackAndNothingIsLogged)
{
    for (const juce::String path : { "Images/Logo.png", "Images/Missing.png" })
    {
        SCOPED_TRACE (path);
        deliveries.clear();
        log.clear();
        {
            juce::Component shortLived;
            // The requester dies before the message loop runs again, so the result finds it gone
            // however fast the worker was.
            ask (1, path, 20, 10, shortLived);
        }
        // The pending entry must still be cleared, though nobody is left to call.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return resources->getNumPendingImageRequests() == 0; }));
        // Leaves time for a late log line, which would come after a wait of its own.
        pumpMessagesFor (std::chrono::milliseconds (250));
        EXPECT_TRUE (deliveries.empty());
        EXPECT_TRUE (log.texts().empty());
    }
}

TEST_F (ImageCacheTest, CachedImageIsDeliveredBeforeTheRequestReturns)
{
    ask (1, "Images/Logo.png", 40, 20);
    ASSERT_TRUE (waitForDeliveries (1));

    ask (2, "Images/Logo.png", 40, 20);
    // No message is pumped in between, so the second delivery was made inside the call to ask.
    EXPECT_THAT (callers(), ElementsAre (1, 2));
    // juce::Image compares by shared pixel data and not by content, so equality shows that no copy
    // was made.
    EXPECT_EQ (deliveries[1].image->image, deliveries[0].image->image);
    EXPECT_EQ (files.container->getNumOpened ("Images/Logo.png"), 1);
}

TEST_F (ImageCacheTest, ImagesComeAtTheRequestedSizeWithTheirDecodedSize)
{
    struct Case
    {
        int width, height;
        int expectedWidth, expectedHeight;
    };
    // The first loads the image as decoded; 0 by 0 then takes the cached entry at its size.
    const Case cases[] = { { 40, 20, 40, 20 }, { 0, 0, 40, 20 }, { 10, 30, 10, 30 }, { 7, 0, 40, 20 } };

    int caller = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.width << "x" << c.height);
        ask (++caller, "Images/Logo.png", c.width, c.height);
        // Deliveries are not cleared between cases, so the running caller number is also the total
        // to wait for.
        ASSERT_TRUE (waitForDeliveries (static_cast<std::size_t> (caller)));
        const auto& image = deliveries.back().image;
        ASSERT_TRUE (image.has_value());
        EXPECT_EQ (image->image.getWidth(), c.expectedWidth);
        EXPECT_EQ (image->image.getHeight(), c.expectedHeight);
        EXPECT_EQ (image->sourceWidth, 40);
        EXPECT_EQ (image->sourceHeight, 20);
    }
    // Two sizes, two entries of one path: 40 x 20 and 10 x 30.
    EXPECT_EQ (files.container->getNumOpened ("Images/Logo.png"), 2);
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (ImageCacheTest, ZeroSizeForAnImageNotCachedFails)
{
    ask (1, "Images/Other.png", 0, 0);
    ASSERT_TRUE (waitForDeliveries (1));
    EXPECT_FALSE (deliveries[0].image.has_value());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! log.texts().empty(); }));
    EXPECT_THAT (log.texts(), ElementsAre ("Image 'Images/Other.png' could not be accessed: Zero sized image"));
    // The request is turned down without opening the file, so the decoded size cannot be learned
    // this way.
    EXPECT_EQ (files.container->getNumOpened ("Images/Other.png"), 0);
}

TEST_F (ImageCacheTest, UndecodableImageFailsSilentlyAndIsTriedAgain)
{
    ask (1, "Images/Broken.png", 10, 10);
    ASSERT_TRUE (waitForDeliveries (1));
    // A failure is not cached: this request opens the file again, which gives the count of 2
    // below.
    ask (2, "Images/Broken.png", 10, 10);
    ASSERT_TRUE (waitForDeliveries (2));

    EXPECT_FALSE (deliveries[0].image.has_value());
    EXPECT_FALSE (deliveries[1].image.has_value());
    EXPECT_EQ (files.container->getNumOpened ("Images/Broken.png"), 2);
    pumpMessagesFor (std::chrono::milliseconds (150));
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (ImageCacheTest, MissingImagesAreLoggedOneByOneUpToTenElseSummarized)
{
    const std::string missingLine = "could not be accessed: No such file or directory";
    const auto occurrences = [] (const std::string& text, const std::string& part)
    {
        int count = 0;
        for (auto at = text.find (part); at != std::string::npos; at = text.find (part, at + 1))
            ++count;
        return count;
    };

    // Ten failures are still logged line by line; 12 go over the limit and give one entry with ten
    // lines and a mark for the rest.
    for (const int count : { 10, 12 })
    {
        SCOPED_TRACE (count);
        deliveries.clear();
        log.clear();
        for (int i = 1; i <= count; ++i)
            ask (i, "Images/Missing" + juce::String (i) + ".png", 10, 10);
        // Every load has failed and posted its line before the message loop runs, so
        // that a slow machine cannot stretch the lines over the summarizer's wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        // The deadline keeps a stuck job from hanging the test here; the checks that follow would
        // then report it.
        while (worker.getNumJobs() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        ASSERT_TRUE (waitForDeliveries (static_cast<std::size_t> (count)));
        // The log lines may come later than the callbacks, so they need a wait of their own.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! log.texts().empty(); }));
        pumpMessagesFor (std::chrono::milliseconds (200));

        // The loads run in the pool's order, so which ten come first is open.
        const auto texts = log.texts();
        if (count == 10)
        {
            ASSERT_EQ (texts.size(), 10u);
            for (const auto& text : texts)
                EXPECT_THAT (text, testing::MatchesRegex ("Image 'Images/Missing[0-9]+\\.png' " + missingLine));
        }
        else
        {
            ASSERT_EQ (texts.size(), 1u);
            const std::string head = "12 images could not be accessed.\nShowing the first 10:\nImage '";
            EXPECT_EQ (texts[0].substr (0, head.size()), head);
            EXPECT_EQ (occurrences (texts[0], missingLine + "\n"), 10);
            // The last six characters are the line break and "[...]", which stands for the two
            // images left out.
            EXPECT_EQ (texts[0].substr (texts[0].size() - 6), "\n[...]");
        }
    }
}

TEST_F (ImageCacheTest, EntryGoesOnceNoImageOutsideTheCacheSharesItsPixels)
{
    ask (1, "Images/Logo.png", 40, 20);
    ASSERT_TRUE (waitForDeliveries (1));

    // Held by the delivery: stays across release passes.
    pumpMessagesFor (std::chrono::milliseconds (1200));
    // Answered from the cache. The record now holds two images sharing the entry's pixels, and
    // both must go before the entry can.
    ask (2, "Images/Logo.png", 40, 20);
    EXPECT_EQ (files.container->getNumOpened ("Images/Logo.png"), 1);

    deliveries.clear();
    // Longer than the 1200 ms above, to give a release pass time to find the entry unshared and
    // drop it.
    pumpMessagesFor (std::chrono::milliseconds (2200));
    ask (3, "Images/Logo.png", 40, 20);
    // The list was emptied, so the third request makes the first delivery in it.
    ASSERT_TRUE (waitForDeliveries (1));
    EXPECT_EQ (files.container->getNumOpened ("Images/Logo.png"), 2);
}

TEST_F (ImageCacheTest, EmptyPathOrCallbackDoesNothing)
{
    ask (1, "", 10, 10);
    // The request above lacks a path, this one a callback; neither may leave a pending entry or
    // open the file.
    resources->getImageAsync ({ { "Images/Logo.png", {} }, &owner, 10, 10 }, nullptr);
    EXPECT_EQ (resources->getNumPendingImageRequests(), 0u);
    pumpMessagesFor (std::chrono::milliseconds (150));
    EXPECT_TRUE (deliveries.empty());
    EXPECT_EQ (files.container->getNumOpened ("Images/Logo.png"), 0);
}

TEST_F (ImageCacheTest, DestroyingTheResourcesDropsQueuedJobsAndWaitingCallbacks)
{
    auto gate = std::make_shared<Gate>();
    files.container->holdStreamsAt (gate);
    ask (1, "Images/Logo.png", 10, 10);
    // Waits until the worker is inside the load: an open is counted even while the gate holds the
    // stream.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return files.container->getNumOpened ("Images/Logo.png") == 1; }));
    ask (2, "Images/Other.png", 10, 10); // queued behind the running load

    // The running load is let go while the resources wait for it.
    std::thread opener (
        [gate]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            gate->open();
        });
    // Blocks until the running load has ended, so the opener must be started first. Opening the
    // gate well before this call would let the queued job begin, and the test could no longer show
    // that it is dropped.
    resources.reset();
    opener.join();

    pumpMessagesFor (std::chrono::milliseconds (200));
    // Neither callback may come, not even that of the load that was already running.
    EXPECT_TRUE (deliveries.empty());
    EXPECT_EQ (files.container->getNumOpened ("Images/Other.png"), 0);
}
} // namespace
