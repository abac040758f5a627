/*
 * Checks how a refresh token is saved, loaded, poisoned and cleared through a credential store,
 * and which log lines that leaves. Most tests use a store in memory; small subclasses stand in for
 * a keyring that refuses everything or cannot remove an item. The helpers write and read the raw
 * text of the one item that the token functions use, so a test can set up a record by hand or look
 * at what was written. The last part switches the process's time zone to check the saved time.
 */
#include "net/credential_store.h"

#include "foundation/logging.h"
#include "net/memory_credential_store.h"
#include "tests/net/category_message.h"
#include "tests/support/case_name.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_environment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <ctime>
#include <optional>

namespace tolvin
{
namespace
{
    using tolvin::test::PrintTo;

    using ::testing::EndsWith;
    using ::testing::MatchesRegex;

    // Returns the text as it lies in the store, without the interpretation of loadRefreshToken.
    // Any read error becomes an empty optional.
    std::optional<std::string> storedRecord (CredentialStore& store)
    {
        auto stored = store.read (Credential::applicationName, Credential::credentialName);
        if (const auto* text = std::get_if<std::string> (&stored))
            return *text;
        return std::nullopt;
    }

    // Puts raw text under the names that loadRefreshToken reads, so records can be tried that
    // saveRefreshToken would not write.
    void store (CredentialStore& target, const std::string& text)
    {
        target.write (Credential::applicationName, Credential::credentialName, text);
    }

    // A result that holds text gives a default error code with value 0, so comparing it with an
    // expected error fails instead of throwing.
    std::error_code errorOf (const CredentialOrError& result)
    {
        const auto* code = std::get_if<std::error_code> (&result);
        return code != nullptr ? *code : std::error_code {};
    }

    using test::CategoryMessage;
    using test::MessageCase;

    // The values 7 and -3 have no message of their own in their categories, so the number itself
    // has to appear in the text.
    INSTANTIATE_TEST_SUITE_P (CredentialStore, CategoryMessage,
                              ::testing::Values (MessageCase { "missing credential",
                                                               Credential::ErrorCode::doesNotExistYet,
                                                               "Credential error", "Credential doesn't exist yet" },
                                                 MessageCase { "forbidden credential", Credential::ErrorCode::forbidden,
                                                               "Credential error", "Credential forbidden" },
                                                 MessageCase { "unknown credential error",
                                                               { 7, Credential::errorCategory() },
                                                               "Credential error",
                                                               "Unknown error: 7" },
                                                 MessageCase { "poisoned token", RefreshTokenErrorCode::poisoned,
                                                               "Refresh token error", "Refresh token poisoned" },
                                                 MessageCase { "corrupt token", RefreshTokenErrorCode::corrupt,
                                                               "Refresh token error", "Refresh token corrupt" },
                                                 MessageCase { "unknown token error",
                                                               { -3, refreshTokenErrorCategory() },
                                                               "Refresh token error",
                                                               "Unknown error: -3" }),
                              test::NameFromWhat {});

    // One row for the loading test. When token is set, the error is not looked at.
    struct LoadCase
    {
        std::string what;
        std::optional<std::string> stored; ///< the item's text; none: no item
        std::optional<std::string> token;  ///< the token loaded, else
        std::error_code error;             ///< the error loaded
    };

    class StoredRecord : public ::testing::TestWithParam<LoadCase>
    {
    };

    TEST_P (StoredRecord, LoadsAsTokenOrError)
    {
        const auto& c = GetParam();
        MemoryCredentialStore credentials;
        if (c.stored)
            store (credentials, *c.stored);

        // Without stored text the store is still empty here, which is the missing item case.
        const auto loaded = loadRefreshToken (credentials);
        if (c.token)
        {
            // Stops before std::get, which would throw on an error, and shows the error's message.
            ASSERT_TRUE (std::holds_alternative<std::string> (loaded)) << errorOf (loaded).message();
            EXPECT_EQ (std::get<std::string> (loaded), *c.token);
        }
        else
        {
            EXPECT_EQ (errorOf (loaded), c.error);
        }
    }

    // Only text that parses as a JSON object counts as a record; other text is the token itself,
    // with its quotes or brackets. In an object, the poisoned key is judged first and its value
    // does not matter: with a textual reason the token is poisoned, without one the record is
    // corrupt. Otherwise the token must be a string.
    INSTANTIATE_TEST_SUITE_P (
        CredentialStore, StoredRecord,
        ::testing::Values (
            LoadCase { "no item", std::nullopt, std::nullopt, Credential::ErrorCode::doesNotExistYet },
            LoadCase { "token record", R"({"saved":"2026-01-02T03:04:05.006Z","token":"rt-1"})", "rt-1", {} },
            LoadCase { "token record without saved time", R"({"token":"rt-2"})", "rt-2", {} },
            LoadCase { "bare legacy token", "legacy.refresh-token", "legacy.refresh-token", {} },
            LoadCase { "JSON text that is not an object is a bare token", R"("quoted")", R"("quoted")", {} },
            LoadCase { "JSON array is a bare token", R"(["a"])", R"(["a"])", {} },
            LoadCase { "truncated object is a bare token", R"({"token":"rt)", R"({"token":"rt)", {} },
            LoadCase { "numeric token", R"({"token":42})", std::nullopt, RefreshTokenErrorCode::corrupt },
            LoadCase { "object without token", R"({"saved":"x"})", std::nullopt, RefreshTokenErrorCode::corrupt },
            LoadCase { "poisoned record", R"({"poisoned":true,"reason":"invalid_grant"})", std::nullopt,
                       RefreshTokenErrorCode::poisoned },
            LoadCase { "poisoned false still poisons", R"({"poisoned":false,"reason":""})", std::nullopt,
                       RefreshTokenErrorCode::poisoned },
            LoadCase { "poisoned wins over a token", R"({"poisoned":true,"reason":"r","token":"rt"})", std::nullopt,
                       RefreshTokenErrorCode::poisoned },
            LoadCase { "poisoned without reason", R"({"poisoned":true})", std::nullopt,
                       RefreshTokenErrorCode::corrupt },
            LoadCase { "poisoned with a numeric reason", R"({"poisoned":true,"reason":3})", std::nullopt,
                       RefreshTokenErrorCode::corrupt }),
        test::NameFromWhat {});

    TEST (CredentialStore, PoisonedRecordLogsItsReason)
    {
        MemoryCredentialStore credentials;
        store (credentials, R"({"poisoned":true,"reason":"account not found"})");
        const test::LogCapture log (getCloudLogger());

        // The result is left aside, as the poisoned error has its own row in the table; here only
        // the log line counts.
        loadRefreshToken (credentials);

        EXPECT_EQ (log.count ("Oauth: Refresh token poisoned by: account not found"), 1);
    }

    TEST (CredentialStore, SavedTokenLoadsBackFromACompactRecord)
    {
        MemoryCredentialStore credentials;
        ASSERT_TRUE (saveRefreshToken (credentials, "rt-saved"));

        const auto record = storedRecord (credentials);
        ASSERT_TRUE (record);
        // The pattern has to match the whole text, so it also rules out blanks and further keys.
        // The time may be any text that is not empty, because it comes from the clock.
        EXPECT_THAT (*record, MatchesRegex (R"(\{"saved":"[^"]+","token":"rt-saved"\})"));
        const auto loaded = loadRefreshToken (credentials);
        ASSERT_TRUE (std::holds_alternative<std::string> (loaded));
        EXPECT_EQ (std::get<std::string> (loaded), "rt-saved");
    }

    TEST (CredentialStore, PoisoningReplacesTheTokenAndKeepsTheReason)
    {
        MemoryCredentialStore credentials;
        saveRefreshToken (credentials, "rt-rejected");
        const test::LogCapture log (getCloudLogger());

        poisonRefreshToken (credentials, "invalid_grant");

        // The comparison covers the whole record: neither the old token nor its saved time may
        // remain.
        EXPECT_EQ (storedRecord (credentials), R"({"poisoned":true,"reason":"invalid_grant"})");
        EXPECT_EQ (log.count ("Oauth: Poisoning credentials"), 1);
        EXPECT_EQ (errorOf (loadRefreshToken (credentials)), RefreshTokenErrorCode::poisoned);
    }

    TEST (CredentialStore, ReasonThatIsNotUtf8StillPoisons)
    {
        MemoryCredentialStore credentials;
        saveRefreshToken (credentials, "rt-rejected");

        // The bytes 0xff and 0xfe occur in no valid UTF-8, and nlohmann's dump throws on such text
        // by default. The poisoning must still be stored, or the rejected token would load again.
        poisonRefreshToken (credentials, "bad \xff\xfe reply");

        EXPECT_EQ (errorOf (loadRefreshToken (credentials)), RefreshTokenErrorCode::poisoned);
    }

    // Only a token that stays readable after a failed removal is worth an error line.
    TEST (CredentialStore, ClearRemovesTheItemAndASecondClearHasNothingToClear)
    {
        MemoryCredentialStore credentials;
        saveRefreshToken (credentials, "rt-gone");
        const test::LogCapture log (getCloudLogger());

        Credential::clear (credentials);
        // The missing item error proves that the item itself is gone and not just its content
        // emptied.
        EXPECT_EQ (errorOf (Credential::read (credentials, Credential::applicationName, Credential::credentialName)),
                   Credential::ErrorCode::doesNotExistYet);
        EXPECT_EQ (log.count ("Oauth: Couldn't clear credential: will receive invalid_grant later!"), 0);

        // The second call announces the clearing again, hence the count of 2, but finds nothing
        // and must not report a failure.
        Credential::clear (credentials);
        EXPECT_EQ (log.count ("Oauth: Clearing credentials"), 2);
        EXPECT_EQ (log.count ("Oauth: No credential to clear"), 1);
        EXPECT_EQ (log.count ("Oauth: Couldn't clear credential: will receive invalid_grant later!"), 0);

        // Reads and writes as the base class does, but never removes, so the token can still be
        // read after the clearing.
        class StuckStore : public MemoryCredentialStore
        {
        public:
            bool remove (const std::string&, const std::string&) override { return false; }
        } stuck;
        // Without a saved token the clearing would find nothing, and the failed removal would not
        // matter.
        saveRefreshToken (stuck, "rt-stays");
        Credential::clear (stuck);
        EXPECT_EQ (log.count ("Oauth: Couldn't clear credential: will receive invalid_grant later!"), 1);
    }

    TEST (CredentialStore, ItemsAreNamedByBothNamesNotByTheirJoinedText)
    {
        MemoryCredentialStore credentials;
        // Joined with a blank, both pairs of names read "Tolvin Vesk Token". A store keyed by that
        // text would let the second write replace the first.
        credentials.write ("Tolvin Vesk", "Token", "first");
        credentials.write ("Tolvin", "Vesk Token", "second");

        EXPECT_EQ (std::get<std::string> (credentials.read ("Tolvin Vesk", "Token")), "first");
        EXPECT_TRUE (credentials.remove ("Tolvin", "Vesk Token"));
        EXPECT_EQ (errorOf (credentials.read ("Tolvin", "Vesk Token")), Credential::ErrorCode::doesNotExistYet);
        // The removal must have taken only its own item.
        EXPECT_EQ (std::get<std::string> (credentials.read ("Tolvin Vesk", "Token")), "first");
    }

    /** A store whose keyring refuses everything. */
    class RefusingStore : public CredentialStore
    {
    public:
        // Answers forbidden and not doesNotExistYet, so callers can tell a locked keyring from an
        // empty one.
        CredentialOrError read (const std::string&, const std::string&) override
        {
            return make_error_code (Credential::ErrorCode::forbidden);
        }
        bool write (const std::string&, const std::string&, const std::string&) override { return false; }
        bool remove (const std::string&, const std::string&) override { return false; }
    };

    TEST (CredentialStore, RefusingStoreFailsEveryOperationWithItsLogLine)
    {
        RefusingStore credentials;
        const test::LogCapture log (getCloudLogger());

        EXPECT_EQ (errorOf (loadRefreshToken (credentials)), Credential::ErrorCode::forbidden);
        EXPECT_FALSE (saveRefreshToken (credentials, "rt-lost"));
        // Poisoning writes a record too, so its failure adds the second of the two save errors
        // counted below. An empty reason must not prevent the attempt.
        poisonRefreshToken (credentials, "");
        Credential::clear (credentials);

        EXPECT_EQ (log.count ("Oauth: Could not save token in keychain"), 2);
        EXPECT_EQ (log.count ("Oauth: Couldn't clear credential: the keyring did not answer or is locked"), 1);
        // The token could not be read in the first place, so the line about one that stays
        // readable does not apply.
        EXPECT_EQ (log.count ("Oauth: Couldn't clear credential: will receive invalid_grant later!"), 0);
    }

    TEST (CredentialStore, NoLogLineHoldsTheToken)
    {
        MemoryCredentialStore credentials;
        RefusingStore refusing;
        const test::LogCapture log (getCloudLogger());

        // Goes through a successful save, a load, a clearing and, with the refusing store, a
        // failed save, as each of them may write log lines.
        saveRefreshToken (credentials, "rt-secret-value");
        loadRefreshToken (credentials);
        Credential::clear (credentials);
        saveRefreshToken (refusing, "rt-secret-value");

        EXPECT_EQ (log.count ("rt-secret-value"), 0);
    }

    /** Sets the process's time zone for one test and puts the old one back. */
    class ScopedTimeZone
    {
    public:
        explicit ScopedTimeZone (const std::string& zone)
        {
            // The variable has to be set before tzset(), which takes the zone from it.
            variable.emplace ("TZ", zone);
            tzset();
        }

        ~ScopedTimeZone()
        {
            // Done by hand, because members are destroyed only after this body has ended; tzset()
            // would otherwise still read the test's zone.
            variable.reset();
            tzset();
        }

    private:
        // Optional so that the destructor can end it early. The zone belongs to the whole process,
        // so two of these objects must not overlap on different threads.
        std::optional<test::ScopedEnvironmentVariable> variable;
    };

    std::string savedTimeIn (const std::string& zone)
    {
        // Stays in force until the function returns, so the save happens in the given zone.
        const ScopedTimeZone timeZone (zone);
        MemoryCredentialStore credentials;
        saveRefreshToken (credentials, "rt");
        // A missing record or key gives an empty string, which fails the caller's pattern instead
        // of throwing here.
        return nlohmann::json::parse (storedRecord (credentials).value_or ("{}")).value ("saved", "");
    }

    // Local date and time to the millisecond, before the offset from UTC.
    const std::string localTimePattern = R"([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3})";

    TEST (CredentialStore, SavedTimeIsLocalWithItsOffsetAndZeroOffsetEndsInZ)
    {
        const auto utc = savedTimeIn ("UTC");
        EXPECT_THAT (utc, MatchesRegex (localTimePattern + "Z"));

        // The sign in TZ is the reverse of the usual one: it tells what to add to local time to
        // get UTC. So -5:30 lies east of UTC and must be saved as +05:30, which also covers an
        // offset that is not in whole hours.
        const auto india = savedTimeIn ("IST-5:30");
        EXPECT_THAT (india, MatchesRegex (localTimePattern + R"(\+05:30)"));

        // By the same rule 8 without a sign lies west of UTC and gives -08:00.
        const auto west = savedTimeIn ("XST8");
        EXPECT_THAT (west, EndsWith ("-08:00"));
    }
} // namespace
} // namespace tolvin
