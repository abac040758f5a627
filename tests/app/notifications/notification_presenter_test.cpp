#include "app/notification_presenter.h"

#include "tests/app/notifications/notification_server_standin.h"
#include "tests/support/message_thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tolvin::test
{
namespace
{
    constexpr const char* programName = "Tolvin Vesk";
    constexpr const char* bundleIdentifier = "app.tolvin.Vesk";

    TEST (NotificationApplicationId, IsTheSecondThirdAndFirstPartsOfTheBundleIdentifier)
    {
        // The parts are split at the dots. "a.b.c.d" gives second, third, first, "b.c.a", and the
        // fourth part is dropped; with fewer than three parts the result is empty.
        const struct
        {
            const char* bundleIdentifier;
            const char* applicationId;
        } cases[] = {
            { "app.tolvin.Vesk", "tolvin.Vesk.app" }, { "a.b.c.d", "b.c.a" }, { "a.b", "" }, { "Vesk", "" }, { "", "" },
        };
        for (const auto& c : cases)
            EXPECT_EQ (NotificationPresenter::applicationIdOf (c.bundleIdentifier), c.applicationId)
                << c.bundleIdentifier;
    }

    /** A presenter in front of the stand-in server, counting its clicks. */
    class NotificationPresenterTest : public ::testing::Test
    {
    protected:
        // The callback keeps a reference to clicks, so the counter must outlive the presenter.
        std::unique_ptr<NotificationPresenter> makePresenter (const char* bundle, int& clicks)
        {
            auto made = std::make_unique<NotificationPresenter> (programName, bundle);
            made->setOnActivated (
                [&clicks]
                {
                    EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
                    ++clicks;
                });
            return made;
        }

        // Set up before the presenter, so that the record is already empty when the first
        // notification goes out.
        NotificationServerStandIn& server = NotificationServerStandIn::fresh();
        int clicks = 0;
        // Declared after clicks, which it refers to, and therefore destroyed before it.
        std::unique_ptr<NotificationPresenter> presenter = makePresenter (bundleIdentifier, clicks);
    };

    TEST_F (NotificationPresenterTest, ShowsTheTitleBothLinesAndTheImageUnderTheApplicationId)
    {
        presenter->show ({ "Update ready", "Aurora Keys 1.2", "is installed", "/tmp/a folder/Image.png" });

        const auto received = server.received();
        ASSERT_EQ (received.size(), 1u);
        EXPECT_EQ (received[0].appName, programName);
        EXPECT_EQ (received[0].summary, "Update ready");
        EXPECT_EQ (received[0].body, "Aurora Keys 1.2\nis installed");
        EXPECT_EQ (received[0].hints["desktop-entry"], "tolvin.Vesk.app");
        // The path is sent as a file URI, with the space encoded as %20.
        EXPECT_EQ (received[0].hints["image-path"], "file:///tmp/a%20folder/Image.png");
        // "default" is the action that a click on the notification itself invokes; without it a
        // click would not be reported.
        EXPECT_TRUE (received[0].actions.contains ("default"));
    }

    TEST_F (NotificationPresenterTest, AnEmptyImagePathShowsNoImage)
    {
        presenter->show ({ "Title", "one", "", "" });

        const auto received = server.received();
        ASSERT_EQ (received.size(), 1u);
        // The line break stays even when the second line is empty.
        EXPECT_EQ (received[0].body, "one\n");
        EXPECT_FALSE (received[0].hints.containsKey ("image-path"));
    }

    TEST_F (NotificationPresenterTest, ABundleIdentifierOfFewerThanThreePartsShowsNothing)
    {
        for (const char* bundle : { "tolvin.Vesk", "Vesk", "" })
        {
            int unused = 0;
            // Each presenter is gone at the end of this statement, so the check below also covers
            // its destruction.
            makePresenter (bundle, unused)->show ({ "Title", "one", "two", "" });
        }
        // Showing waits for the server's answer, so anything sent has arrived.
        EXPECT_TRUE (server.received().empty());
    }

    TEST_F (NotificationPresenterTest, AClickOnTheNotificationCallsBackOnTheMessageThread)
    {
        presenter->show ({ "Title", "one", "two", "" });
        const auto received = server.received();
        ASSERT_EQ (received.size(), 1u);

        server.click (received[0].id);

        EXPECT_TRUE (pumpMessagesUntil ([&] { return clicks > 0; }));
        EXPECT_EQ (clicks, 1);
    }

    TEST_F (NotificationPresenterTest, GoingClosesWhatItShowedAndALaterClickCallsNothing)
    {
        presenter->show ({ "First", "one", "two", "" });
        presenter->show ({ "Second", "one", "two", "" });
        const auto shown = server.received();
        ASSERT_EQ (shown.size(), 2u);
        // Both notifications are still open here, and the destructor has to close them in the
        // order they were shown.
        presenter.reset();
        EXPECT_EQ (server.closed(), (std::vector<juce::uint32> { shown[0].id, shown[1].id }));

        // A second presenter's click, sent after the first one's, marks when
        // the first one's has surely arrived.
        int laterClicks = 0;
        const auto later = makePresenter (bundleIdentifier, laterClicks);
        later->show ({ "Third", "one", "two", "" });
        server.click (shown[0].id);
        // The record still holds the first two notifications, so the third is the last in it.
        server.click (server.received().back().id);

        EXPECT_TRUE (pumpMessagesUntil ([&] { return laterClicks > 0; }));
        // Pumping until the later click arrived gave the earlier one its chance, so zero means
        // dropped and not just late.
        EXPECT_EQ (clicks, 0);
    }
} // namespace
} // namespace tolvin::test
