/*
 * Checks how sign-in notifications become the state a script reads on the user node, and what a
 * sign-out removes from disk. The first tests fire events on a fake sign-in workflow; these pass
 * through the login service to the controller, which writes the node's properties, and the tests
 * read them back through Lua or straight from the tree. Script calls in the other direction are
 * compared as recorded lists of workflow calls. The remaining tests run the purge on temporary
 * folders, first directly and then through the logout handler, where a shared journal shows that
 * the product lists are cleared after the purge.
 */
#include "app/user_controller.h"

#include "foundation/logging.h"
#include "tests/app/vesk_tree_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/log_capture.h"
#include "tests/support/message_thread.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tolvin::test
{
namespace
{
    using Event = OauthInterface::Event;
    using Outcome = OauthInterface::Outcome;
    using Notification = OauthInterface::Notification;

    // Must equal the email in the default account record of EventCase, because the signed-in case
    // expects that address to reach the node unchanged.
    constexpr const char* signedInAddress = "ana@example.com";

    /** What the user node shows. */
    struct UserState
    {
        std::string status;
        std::string errorCode;
        std::string emailAddress;
        bool emailVerified = false;

        // Comparing the whole state at once makes a leftover address or error code fail even a
        // case that is mainly about the status.
        bool operator== (const UserState&) const = default;
    };

    // GoogleTest prints failed comparisons through this, for example {loggedOut,
    // 'Auth_NetworkErr', '', 0}. The quotes keep empty strings visible.
    std::ostream& operator<< (std::ostream& stream, const UserState& state)
    {
        return stream << "{" << state.status << ", '" << state.errorCode << "', '" << state.emailAddress << "', "
                      << state.emailVerified << "}";
    }

    class UserControllerTest : public VeskTreeFixture
    {
    protected:
        // The connector comes first because the controller is built on it. Assigning a new
        // connector destroys the old one, so a test that already has a controller resets it before
        // calling this again.
        void makeController()
        {
            connector = std::make_unique<LuaCallbackConnectorImpl> (*runtime);
            controller = std::make_unique<UserController> (service, *connector, user);
        }

        /** Fires the notification; a sign-in also waits for the account record to arrive. */
        void fire (Notification notification)
        {
            oauth.fire (notification.event, notification.outcome);
            // Only a sign-in has to wait, since its status follows from the account request. The
            // result of the wait is not checked here: a timeout shows up as a wrong state in the
            // test's own comparison.
            if (notification.event == Event::LoggedIn)
                pumpMessagesUntil ([this] { return value<std::string> ("app.vesk.user.status") == "loggedIn"; });
        }

        /** The four properties as the script reads them. */
        UserState shown() const
        {
            return { value<std::string> ("app.vesk.user.status"), value<std::string> ("app.vesk.user.errorCode"),
                     value<std::string> ("app.vesk.user.emailAddress"), value<bool> ("app.vesk.user.emailVerified") };
        }

        // The order matters: the service is built from the two fakes above it, and the controller,
        // declared last, is destroyed before the connector and the service it was given.
        CountingOauth oauth;
        AnsweringHttpContext http;
        LoginService service { http, oauth };
        std::unique_ptr<LuaCallbackConnectorImpl> connector;
        std::unique_ptr<UserController> controller;
    };

    struct EventCase
    {
        const char* what;
        /** What reaches the controller, in order. */
        std::vector<Notification> notifications;
        UserState expected;
        /** The account record the web API answers a sign-in with. */
        std::string account =
            R"({"id":"6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f","email":"ana@example.com","email_verified":true})";
    };

    std::ostream& operator<< (std::ostream& stream, const EventCase& c)
    {
        return stream << c.what;
    }

    const Notification signedIn { Event::LoggedIn, Outcome::NoError };

    // Each expected state is the one after the last notification. The earlier notifications fill
    // in an address or an error code that the last one has to clear: in the network failure case
    // the address goes from the signed-in one back to empty and the verified flag back to false.
    const EventCase eventCases[] = {
        { "signed in", { signedIn }, { "loggedIn", "", signedInAddress, true } },
        { "signed in with an empty unverified address",
          { signedIn },
          { "loggedIn", "", "", false },
          R"({"id":"6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f","email":"","email_verified":false})" },
        { "a network failure after signing in",
          { signedIn, { Event::Failed, Outcome::NetworkError } },
          { "loggedOut", "Auth_NetworkErr", "", false } },
        { "signed out after signing in",
          { signedIn, { Event::LoggedOut, Outcome::NoError } },
          { "loggedOut", "", "", false } },
        { "the browser open after signing in",
          { signedIn, { Event::BrowserOpened, Outcome::NoError } },
          { "loggedOut", "", "", false } },
        { "a refresh after a failure",
          { { Event::Failed, Outcome::ServerError }, { Event::RefreshStarted, Outcome::NoError } },
          { "refreshing", "", "", false } },
        { "a token request after a failure",
          { { Event::Failed, Outcome::StateMismatch }, { Event::TokenRequested, Outcome::NoError } },
          { "refreshing", "", "", false } },
        { "a failure without an outcome",
          { { Event::Failed, Outcome::NoError } },
          { "loggedOut", "Unknown", "", false } },
        { "a failure with an outcome outside the table",
          { { Event::Failed, static_cast<Outcome> (42) } },
          { "loggedOut", "Unknown", "", false } },
    };

    class UserControllerEvents : public UserControllerTest, public ::testing::WithParamInterface<EventCase>
    {
    };

    TEST_P (UserControllerEvents, TheUserNodeShowsTheSignInState)
    {
        // Set before anything is fired, because the account request of a sign-in is answered with
        // this body.
        http.body = GetParam().account;
        makeController();
        for (const auto& notification : GetParam().notifications)
            fire (notification);
        EXPECT_EQ (shown(), GetParam().expected);
        // The same status read from the native tree, so that the script's view and the node itself
        // are both covered.
        EXPECT_EQ (user.getProperty ("status").toString().toStdString(), GetParam().expected.status);
    }

    TEST_P (UserControllerEvents, TheControllerOfAReloadedScriptShowsTheStateAlreadyReached)
    {
        http.body = GetParam().account;
        makeController();
        for (const auto& notification : GetParam().notifications)
            fire (notification);
        // The controller goes first, as makeController() is about to replace its connector. The
        // service stays, and no notification is fired after the reload, so the new controller can
        // reach the expected state only from what the service still knows.
        controller.reset();
        reload();
        makeController();
        // Properties the new controller had no reason to write stay unset: read them as their defaults.
        const UserState inTree { user.getProperty ("status").toString().toStdString(),
                                 user.getProperty ("errorCode").toString().toStdString(),
                                 user.getProperty ("emailAddress").toString().toStdString(),
                                 static_cast<bool> (user.getProperty ("emailVerified")) };
        EXPECT_EQ (inTree, GetParam().expected);
    }

    INSTANTIATE_TEST_SUITE_P (Notifications, UserControllerEvents, ::testing::ValuesIn (eventCases), NameFromWhat());

    // Needs no fixture, since the name is looked up by a static function. Besides the named
    // failures it covers NoError and two cast numbers, 10 and -1, which have to fall back to
    // "Unknown" instead of reading outside a table.
    TEST (UserControllerErrorNames, EachFailureOutcomeHasItsName)
    {
        const std::pair<Outcome, const char*> names[] = {
            { Outcome::TokenInaccessible, "Auth_TokenInaccessible" },
            { Outcome::TokenNotWritten, "Auth_TokenNotWritten" },
            { Outcome::NetworkError, "Auth_NetworkErr" },
            { Outcome::ServerError, "Auth_ServerErr" },
            { Outcome::FailedToLaunchBrowser, "Auth_FailedToLaunchBrowser" },
            { Outcome::AuthenticationFailed, "Auth_AuthenticationFailed" },
            { Outcome::StateMismatch, "Auth_StateMismatch" },
            { Outcome::BadApiUsage, "Auth_BadApiUsage" },
            { Outcome::Cancelled, "Auth_Cancelled" },
            { Outcome::NoError, "Unknown" },
            { static_cast<Outcome> (10), "Unknown" },
            { static_cast<Outcome> (-1), "Unknown" },
        };
        for (const auto& [outcome, name] : names)
            EXPECT_EQ (UserController::errorNameOf (outcome).toString(), name) << static_cast<int> (outcome);
    }

    // Making the controller already accounts for "loginSilently"; the script's two calls add the
    // rest. A busy workflow is left alone even by the construction, hence the empty list in the
    // last case.
    TEST_F (UserControllerTest, LoginAndLogoutReachTheWorkflowOnlyWhileItIsNotBusy)
    {
        // Signed in after the sign-out page opened, the program signs out at
        // once, without the page's redirect.
        const struct
        {
            bool busy;
            bool loggedIn;
            std::vector<std::string> calls;
        } cases[] = {
            { false, false, { "loginSilently", "login", "logoutInteractive" } },
            { false, true, { "loginSilently", "login", "logoutInteractive", "logoutSilently" } },
            { true, true, {} },
        };
        for (const auto& c : cases)
        {
            // Cleared before the controller is made, so that its silent sign-in counts for this
            // pass and calls of the previous pass do not.
            oauth.calls.clear();
            oauth.busy = c.busy;
            oauth.loggedIn = c.loggedIn;
            makeController();
            eval ("app.vesk.user.login()");
            eval ("app.vesk.user.logout()");
            EXPECT_EQ (oauth.calls, c.calls) << "busy " << c.busy << ", signed in " << c.loggedIn;
            // Ends this pass's controller while its connector still exists; the next
            // makeController() replaces the connector.
            controller.reset();
        }
        // The calls refused while busy must not show up as script errors in the log either.
        EXPECT_EQ (log.texts(), std::vector<std::string> {});
    }

    TEST_F (UserControllerTest, TheFunctionsOfAControllerThatWentDoNothing)
    {
        makeController();
        controller.reset();
        // Drops the silent sign-in recorded when the controller was made, leaving only what the
        // script calls below might add.
        oauth.calls.clear();
        eval ("app.vesk.user.login()");
        eval ("app.vesk.user.logout()");
        EXPECT_TRUE (oauth.calls.empty());
        EXPECT_EQ (log.texts(), std::vector<std::string> {});
    }

    // With a living controller the same failure would show "Auth_NetworkErr", as the event cases
    // above do. Here the node has to keep the signed-out state without an error.
    TEST_F (UserControllerTest, AControllerThatWentHearsNoMoreNotifications)
    {
        makeController();
        controller.reset();
        oauth.fire (Event::Failed, Outcome::NetworkError);
        EXPECT_EQ (value<std::string> ("app.vesk.user.status"), "loggedOut");
        EXPECT_EQ (value<std::string> ("app.vesk.user.errorCode"), "");
    }

    /** A product source that notes each clear and whether the purge had already run. */
    class ClearedSource : public ProductsBroadcaster
    {
    public:
        // The journal is held by reference and shared between sources, so that it records the
        // order across them. It has to outlive every source that writes to it.
        ClearedSource (std::string sourceName, std::vector<std::string>& sharedJournal, juce::File purgedFile)
            : name (std::move (sourceName)), journal (sharedJournal), probe (std::move (purgedFile))
        {
        }
        void requestProductsList() override {}
        void installOrUpdateProduct (const juce::Uuid&) override {}
        void uninstallProduct (const juce::Uuid&) override {}
        void clearProducts() override
        {
            // The file is looked up at the moment of the clear. It must therefore exist before the
            // sign-out, or the entry would say "after" whether or not a purge had run.
            journal.push_back (name + (probe.exists() ? " before" : " after") + " the purge");
        }

    private:
        std::string name;
        std::vector<std::string>& journal;
        juce::File probe;
    };

    /** Makes the file with its folders. */
    void makeFile (const juce::File& file)
    {
        // The ASSERT macros return from the function they stand in, which is why this helper
        // returns void. A failure ends the helper but not the calling test.
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithText ("x"));
    }

    // The target need not exist, which lets a test make a broken link.
    void makeLink (const juce::File& link, const juce::File& target)
    {
        ASSERT_TRUE (target.createSymbolicLink (link, true));
    }

    /** The entries left in the folder's tree, as relative paths in order, links not followed. */
    std::vector<std::string> entriesBelow (const juce::File& folder)
    {
        std::vector<std::string> entries;
        for (const auto& entry : std::filesystem::recursive_directory_iterator (folder.getFullPathName().toStdString()))
            entries.push_back (
                std::filesystem::relative (entry.path(), folder.getFullPathName().toStdString()).string());
        // Directory iteration has no defined order, so the list is sorted to compare equal to a
        // literal one.
        std::sort (entries.begin(), entries.end());
        return entries;
    }

    // Names that differ from a kept one only in case or by a suffix, such as "LOGS" and
    // "global.json.bak", count as ordinary data and have to go. Links have to be removed as links,
    // both at the top level and inside a folder, with the files behind them untouched.
    TEST (UserDataPurge, OnlyTheLogsTheSignInRecordsAndTheGlobalSettingsStay)
    {
        TempFolder temp;
        const auto data = temp / "Tolvin";
        const auto child = [&data] (const char* name) { return data.getChildFile (name); };
        const auto outside = temp / "outside";
        makeFile (outside.getChildFile ("precious.wav"));
        for (const char* file :
             { "apps/app.tolvin.Keys.json", "x.json", ".hidden", "logs/vesk/1.log", "persistent/oauth", "global.json",
               "LOGS/other.log", "Persistent/oauth", "global.json.bak" })
            makeFile (child (file));
        makeLink (child ("linked folder"), outside);
        makeLink (child ("apps/linked inside"), outside);
        makeLink (child ("broken link"), temp / "nowhere");

        purgeUserDataFolder (data);

        // Comparing the complete listing catches both a leftover entry and a kept one that was
        // lost.
        EXPECT_EQ (entriesBelow (data),
                   (std::vector<std::string> { "global.json", "logs", "logs/vesk", "logs/vesk/1.log", "persistent",
                                               "persistent/oauth" }));
        EXPECT_TRUE (outside.getChildFile ("precious.wav").existsAsFile()) << "a link was followed";
    }

    TEST (UserDataPurge, AMissingFolderIsLeftAlone)
    {
        TempFolder temp;
        purgeUserDataFolder (temp / "missing");
        // A default-constructed file has an empty path, so this call has no folder to work on.
        purgeUserDataFolder (juce::File());
        EXPECT_FALSE ((temp / "missing").exists());
    }

    class LogoutHandlerTest : public ::testing::Test
    {
    protected:
        TempFolder temp;
        // Points the program's local data at the temporary folder before the handler is made, so
        // that a sign-out purges the "Tolvin" folder in there.
        ScopedEnvironmentVariable localData { "TOLVIN_LOCAL_APP_DATA_DIR", temp.get().getFullPathName().toStdString() };
        juce::File accountFile = temp / "Tolvin/apps/app.tolvin.Keys.json";
        juce::File globalFile = temp / "Tolvin/global.json";
        std::vector<std::string> journal;
        // Both sources probe the account file, which the purge deletes, and share one journal.
        ClearedSource library { "library", journal, accountFile };
        ClearedSource discover { "discover", journal, accountFile };
        CountingOauth oauth;
        AnsweringHttpContext http;
        LoginService service { http, oauth };
        LogCapture cloudLog { getCloudLogger() };
        // Declared last and so destroyed first, while the service and the sources it was given
        // still exist.
        LogoutHandler handler { service, { &library, &discover } };
    };

    TEST_F (LogoutHandlerTest, EverySignOutPurgesTheUserDataThenClearsTheListsInOrder)
    {
        // The second round shows that the handler goes on listening after a sign-out. The files
        // are made anew each time because the first purge removed the account file. The log is not
        // cleared, so its count grows to 1 and then 2.
        for (int signOut = 1; signOut <= 2; ++signOut)
        {
            makeFile (accountFile);
            makeFile (globalFile);
            oauth.fire (Event::LoggedOut);
            EXPECT_FALSE (accountFile.exists()) << signOut;
            EXPECT_TRUE (globalFile.existsAsFile()) << signOut;
            EXPECT_EQ (cloudLog.count ("LogoutHandler: Purging user data dir"), signOut);
        }
        EXPECT_EQ (journal, (std::vector<std::string> { "library after the purge", "discover after the purge",
                                                        "library after the purge", "discover after the purge" }));
    }

    // An open browser and a failure also show "loggedOut" on the user node, yet neither is a
    // sign-out: only the LoggedOut event may cost the user data.
    TEST_F (LogoutHandlerTest, OtherNotificationsPurgeAndClearNothing)
    {
        makeFile (accountFile);
        oauth.fire (Event::RefreshStarted);
        oauth.fire (Event::BrowserOpened);
        oauth.fire (Event::Failed, Outcome::NetworkError);
        EXPECT_TRUE (accountFile.existsAsFile());
        EXPECT_TRUE (journal.empty());
        EXPECT_EQ (cloudLog.count ("Purging"), 0);
    }
} // namespace
} // namespace tolvin::test
