/*
 * Checks the credential store against a real keyring from both sides: tokens saved through the
 * store are inspected with the keyring helpers, and an item written by the helpers is loaded
 * through the store. A freshly made store stands for a new run of the program, so what it loads
 * has to come from the keyring and not from memory. The last tests take the keyring away, by
 * ending the session bus or locking the collection, and expect refusals and an in-memory token
 * instead of a prompt.
 */
#include "net/credential_store.h"

#include "foundation/logging.h"
#include "tests/net/keyring/keyring_items.h"
#include "tests/support/log_capture.h"
#include "tests/support/time_limit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace tolvin
{
namespace
{
    using ::testing::Pair;
    using ::testing::UnorderedElementsAre;

    // Holds no xdg:schema, so a search with it matches the store's own items as well as those
    // written without a schema.
    const std::map<std::string, std::string> tokenAttributes { { "application", "Tolvin Vesk" },
                                                               { "name", "Authentication Token" } };

    std::error_code errorOf (const CredentialOrError& result)
    {
        const auto* code = std::get_if<std::error_code> (&result);
        return code != nullptr ? *code : std::error_code {};
    }

    // An error comes back as its message in angle brackets, so a failed comparison shows the
    // reason instead of throwing.
    std::string textOf (const CredentialOrError& result)
    {
        const auto* text = std::get_if<std::string> (&result);
        return text != nullptr ? *text : fmt::format ("<{}>", errorOf (result).message());
    }

    /** Each test begins with no sign-in item in the session's keyring. */
    class Keyring : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The check has to come first: when it fails, SetUp() returns before remove() could
            // delete a token from a user's own keyring.
            ASSERT_EQ (test::testKeyring(), "1") << "run through tests/support/with_keyring.sh";
            makePlatformCredentialStore()->remove (Credential::applicationName, Credential::credentialName);
        }
    };

    TEST_F (Keyring, SavedTokenIsOneLabelledItemThatANewRunLoads)
    {
        const auto run = makePlatformCredentialStore();
        ASSERT_TRUE (saveRefreshToken (*run, "rt-first"));
        ASSERT_TRUE (saveRefreshToken (*run, "rt-second"));

        const auto items = test::findKeyringItems (tokenAttributes);
        // One item after two saves means that the second save replaced the first, as the search
        // returns every match.
        ASSERT_EQ (items.size(), 1u);
        EXPECT_EQ (items[0].label, "Tolvin Vesk Authentication Token");
        EXPECT_THAT (items[0].attributes,
                     UnorderedElementsAre (Pair ("application", "Tolvin Vesk"), Pair ("name", "Authentication Token"),
                                           Pair ("xdg:schema", "app.tolvin.Credential")));
        EXPECT_THAT (items[0].secret, ::testing::MatchesRegex (R"(\{"saved":"[^"]+","token":"rt-second"\})"));

        EXPECT_EQ (textOf (loadRefreshToken (*makePlatformCredentialStore())), "rt-second");
    }

    TEST_F (Keyring, ClearedItemIsGoneAndASecondClearFindsNothingToClear)
    {
        const auto run = makePlatformCredentialStore();
        saveRefreshToken (*run, "rt-cleared");
        // Opened after the save, the capture spans both clears, so the count of 1 below means that
        // just one of them found nothing.
        const test::LogCapture log (getCloudLogger());

        Credential::clear (*run);
        EXPECT_TRUE (test::findKeyringItems (tokenAttributes).empty());
        EXPECT_EQ (errorOf (loadRefreshToken (*makePlatformCredentialStore())), Credential::ErrorCode::doesNotExistYet);
        EXPECT_EQ (log.count ("Oauth: Couldn't clear credential: will receive invalid_grant later!"), 0);

        Credential::clear (*run);
        EXPECT_EQ (log.count ("Oauth: No credential to clear"), 1);
        EXPECT_EQ (log.count ("Oauth: Couldn't clear credential: will receive invalid_grant later!"), 0);
    }

    TEST_F (Keyring, ItemWrittenByAnotherProgramWithTheAttributesIsFound)
    {
        // This secret is bare text without the JSON object that the store writes, and the item has
        // no schema name; the store has to accept both.
        test::storeKeyringItem (tokenAttributes, "written elsewhere", "rt-legacy-bare");

        EXPECT_EQ (textOf (loadRefreshToken (*makePlatformCredentialStore())), "rt-legacy-bare");
    }

    TEST_F (Keyring, PoisonedItemStopsTheTokenInTheNextRun)
    {
        // Three stores take part, so the poison has to reach the last one through the keyring.
        saveRefreshToken (*makePlatformCredentialStore(), "rt-rejected");
        poisonRefreshToken (*makePlatformCredentialStore(), "invalid_grant");

        EXPECT_EQ (errorOf (loadRefreshToken (*makePlatformCredentialStore())), RefreshTokenErrorCode::poisoned);
    }

    TEST_F (Keyring, ProcessStoreIsOneStore)
    {
        EXPECT_EQ (platformCredentialStore(), platformCredentialStore());
    }

    /** Runs in a keyring session of its own: the session's bus ends in it.
        GLib ends a process whose session bus closes when its default main
        context runs, as it does under any GLib main loop; this test runs it. */
    TEST (KeyringBusLoss, ProgramOutlivesTheSessionBusAndTheStoreRefuses)
    {
        ASSERT_EQ (test::testKeyring(), "1") << "run through tests/support/with_keyring.sh";
        const auto run = makePlatformCredentialStore();
        ASSERT_TRUE (saveRefreshToken (*run, "rt-before"));

        test::endSessionBus();
        // Half a second of dispatching gives GLib the chance to see the closed bus and act on it;
        // without this step the test would not show that the process survives.
        test::runDefaultMainContext (std::chrono::milliseconds (500));

        EXPECT_EQ (errorOf (loadRefreshToken (*run)), Credential::ErrorCode::forbidden);
        EXPECT_EQ (errorOf (loadRefreshToken (*makePlatformCredentialStore())), Credential::ErrorCode::forbidden);
        EXPECT_TRUE (saveRefreshToken (*run, "rt-after"));
        EXPECT_EQ (textOf (loadRefreshToken (*run)), "rt-after");
    }

    /** Runs the keyring calls and ends the process when they still wait after
        a while: a prompt on a display waits for ever. */
    bool endsWithoutAPrompt (std::function<void()> calls)
    {
        // std::_Exit() ends the process without running destructors or exit handlers, which could
        // themselves wait on the blocked call.
        return test::endsWithin (std::chrono::seconds (20), std::move (calls),
                                 []
                                 {
                                     std::fputs ("A keyring call waits on a prompt\n", stderr);
                                     std::_Exit (1);
                                 });
    }

    /** Runs in a keyring session of its own, on a display where a prompt
        could open and wait: the keyring stays locked after it. */
    TEST (LockedKeyring, RefusesReadingWithoutAPromptAndTheTokenStaysInMemory)
    {
        ASSERT_EQ (test::testKeyring(), "1") << "run through tests/support/with_keyring.sh";
        // The item has to be saved before the lock, since a token saved under the lock stays in
        // the store's memory and would leave nothing to find at the end.
        ASSERT_TRUE (saveRefreshToken (*makePlatformCredentialStore(), "rt-locked-away"));
        test::lockDefaultKeyring();
        const test::LogCapture log (getCloudLogger());
        const auto run = makePlatformCredentialStore();

        const bool ended = endsWithoutAPrompt (
            [&]
            {
                EXPECT_EQ (errorOf (loadRefreshToken (*run)), Credential::ErrorCode::forbidden);
                EXPECT_TRUE (saveRefreshToken (*run, "rt-new"));
                EXPECT_EQ (textOf (loadRefreshToken (*run)), "rt-new");
            });

        EXPECT_TRUE (ended);
        EXPECT_EQ (log.count ("Oauth: No keyring can keep the token (the keyring is locked)"), 1);
        // The search lists locked items without unlocking them, so a locked item here shows that
        // neither the refused load nor the save opened the keyring.
        const auto items = test::findKeyringItems (tokenAttributes);
        ASSERT_EQ (items.size(), 1u);
        EXPECT_TRUE (items[0].locked);
    }

    TEST (LockedKeyring, ClearOfALockedItemFailsWithoutAPrompt)
    {
        ASSERT_EQ (test::testKeyring(), "1") << "run through tests/support/with_keyring.sh";
        // With no item in the keyring clear() logs that there is no credential, so one is saved
        // before the lock to reach the other message.
        saveRefreshToken (*makePlatformCredentialStore(), "rt-locked-away");
        test::lockDefaultKeyring();
        const test::LogCapture log (getCloudLogger());

        const bool ended = endsWithoutAPrompt ([&] { Credential::clear (*makePlatformCredentialStore()); });

        EXPECT_TRUE (ended);
        EXPECT_EQ (log.count ("Oauth: Couldn't clear credential: the keyring did not answer or is locked"), 1);
    }
} // namespace
} // namespace tolvin
