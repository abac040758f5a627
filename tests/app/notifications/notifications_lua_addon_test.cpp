#include "app/notifications_lua_addon.h"

#include "tests/app/notifications/notification_server_standin.h"
#include "tests/support/message_thread.h"
#include "tests/support/scripting/lua_runtime_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvin::test
{
namespace
{
    constexpr const char* imagePath = "/tmp/NotificationsImage.png";

    /** The add-on in a headless runtime in front of the stand-in server. */
    class NotificationsLuaAddonTest : public LuaRuntimeFixture
    {
    protected:
        NotificationsLuaAddonTest()
        {
            LuaRuntime::Addons addons;
            addons.push_back (std::make_unique<NotificationsLuaAddon> ([this] { ++activations; }, "Tolvin Vesk",
                                                                       "app.tolvin.Vesk", imagePath));
            makeRuntime (std::move (addons));
        }

        // Both members are set up before the constructor body runs, so the server is answering
        // before the add-on exists.
        NotificationServerStandIn& server = NotificationServerStandIn::fresh();
        int activations = 0;
    };

    TEST_F (NotificationsLuaAddonTest, EveryScriptGetsShowWhetherItKeepsTheObjectOrNot)
    {
        for (const char* script : { "", "app.notifications = nil", "app.notifications.extra = 1" })
        {
            SCOPED_TRACE (script);
            load (script);
            // The record is emptied once per test, not per script, so it grows from 0 to 3 over
            // the loop and each round counts from where it started.
            const auto before = server.received().size();

            eval ("app.notifications.show ('Installed', 'Aurora Keys', 'is ready')");

            const auto received = server.received();
            ASSERT_EQ (received.size(), before + 1);
            EXPECT_EQ (received.back().summary, "Installed");
            EXPECT_EQ (received.back().body, "Aurora Keys\nis ready");
            EXPECT_EQ (received.back().hints["image-path"], "file:///tmp/NotificationsImage.png");
        }
        // The stand-in object is made without a word about it.
        EXPECT_FALSE (log.contains ("notifications"));
    }

    TEST_F (NotificationsLuaAddonTest, NumbersAreTextsAndOtherValuesEmpty)
    {
        // A table is neither text nor number and becomes the empty text, but the line break
        // between the two body parts stays: 0.5 and {} give "0.5\n".
        load ("");
        eval ("app.notifications.show (3, 0.5, {})");

        const auto received = server.received();
        ASSERT_EQ (received.size(), 1u);
        EXPECT_EQ (received[0].summary, "3");
        EXPECT_EQ (received[0].body, "0.5\n");
    }

    TEST_F (NotificationsLuaAddonTest, AClickOnANotificationShownFromLuaCallsTheActivationCallback)
    {
        load ("");
        eval ("app.notifications.show ('Title', 'one', 'two')");
        const auto received = server.received();
        ASSERT_EQ (received.size(), 1u);

        server.click (received[0].id);

        // The click's signal reaches the program through the message loop, so the count can't be
        // checked right after click returns.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return activations > 0; }));
    }
} // namespace
} // namespace tolvin::test
