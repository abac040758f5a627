/*
 * Checks the credential store where no Secret Service answers: reading is refused, while a saved
 * token stays usable in the memory of the store that took it. The fixture first moves the folder
 * roots into a temporary folder and then, in SetUp(), checks that the run really has no keyring.
 * The tests drive one store through save, load, poison and clear, and judge it by the returned
 * codes, the captured log and the files left below the roots.
 */
#include "net/credential_store.h"

#include "foundation/logging.h"
#include "tests/net/keyring/keyring_items.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tolvin
{
namespace
{
    constexpr const char* keptToken = "rt-kept-in-memory-only";

    // A token gives the default code, which means no error, so one comparison covers both
    // outcomes.
    std::error_code errorOf (const CredentialOrError& result)
    {
        const auto* code = std::get_if<std::string> (&result);
        return code != nullptr ? std::error_code {} : std::get<std::error_code> (result);
    }

    /** A process with no session bus to reach, or a bus where no Secret
        Service is or can be started (TOLVIN_TEST_KEYRING=none says the test
        runs so), and every folder root the program or a library could write
        to moved into one temporary folder. */
    class NoKeyring : public ::testing::Test
    {
    protected:
        // Runs after the constructor. A failed ASSERT here skips the test body, so no token is
        // saved in a session that may have a keyring.
        void SetUp() override
        {
            ASSERT_EQ (test::testKeyring(), "none")
                << "run with no session bus, or through tests/support/with_keyring.sh --no-keyring";
        }

        NoKeyring()
        {
            const std::pair<const char*, const char*> roots[] = {
                { "HOME", "home" },
                { "XDG_DATA_HOME", "data" },
                { "XDG_CONFIG_HOME", "config" },
                { "XDG_CACHE_HOME", "cache" },
                { "XDG_RUNTIME_DIR", "run" },
                { "TOLVIN_LOCAL_APP_DATA_DIR", "local" },
                { "TOLVIN_COMMON_APP_DATA_DIR", "common" },
            };
            for (const auto& [variable, folder] : roots)
            {
                (roots_ / folder).createDirectory();
                environment.push_back (std::make_unique<test::ScopedEnvironmentVariable> (
                    variable, (roots_ / folder).getFullPathName().toStdString()));
            }
        }

        /** The files below the roots whose bytes hold the text. */
        juce::StringArray filesHolding (const juce::String& text) const
        {
            juce::StringArray holding;
            // Goes into subfolders and takes in hidden files too, since findFiles alone does not
            // leave them out.
            for (const auto& entry : juce::RangedDirectoryIterator (roots_.get(), true, "*", juce::File::findFiles))
                if (entry.getFile().loadFileAsString().contains (text))
                    holding.add (entry.getFile().getFullPathName());
            return holding;
        }

        // Members are destroyed in reverse order, so the scoped variables go while the folder
        // object they were made from still exists.
        test::TempFolder roots_;
        std::vector<std::unique_ptr<test::ScopedEnvironmentVariable>> environment;
    };

    TEST_F (NoKeyring, ReadIsForbiddenAndATokenLivesInMemoryForTheRunOnly)
    {
        const test::LogCapture log (getCloudLogger());
        const auto run = makePlatformCredentialStore();
        EXPECT_EQ (errorOf (loadRefreshToken (*run)), Credential::ErrorCode::forbidden);

        // Both saves succeed without a keyring, and the second token replaces the first. The
        // warning is still expected only once below, however many calls were made by then.
        EXPECT_TRUE (saveRefreshToken (*run, "rt-earlier"));
        EXPECT_TRUE (saveRefreshToken (*run, keptToken));
        const auto loaded = loadRefreshToken (*run);
        ASSERT_TRUE (std::holds_alternative<std::string> (loaded)) << errorOf (loaded).message();
        EXPECT_EQ (std::get<std::string> (loaded), keptToken);

        EXPECT_EQ (errorOf (loadRefreshToken (*makePlatformCredentialStore())), Credential::ErrorCode::forbidden)
            << "a new run must not find the token of the last";
        EXPECT_EQ (log.count ("Oauth: No keyring can keep the token"), 1);
        EXPECT_EQ (log.count (keptToken), 0);
        EXPECT_TRUE (filesHolding (keptToken).isEmpty()) << filesHolding (keptToken).joinIntoString (", ");
    }

    TEST_F (NoKeyring, ClearAndPoisonWorkOnTheTokenInMemory)
    {
        const auto run = makePlatformCredentialStore();
        saveRefreshToken (*run, keptToken);
        poisonRefreshToken (*run, "invalid_grant");
        EXPECT_EQ (errorOf (loadRefreshToken (*run)), RefreshTokenErrorCode::poisoned);

        const test::LogCapture log (getCloudLogger());
        Credential::clear (*run);
        // This store now answers doesNotExistYet, whereas a store that has not saved anything
        // answers forbidden: once a token was saved, its memory decides.
        EXPECT_EQ (errorOf (loadRefreshToken (*run)), Credential::ErrorCode::doesNotExistYet);
        EXPECT_EQ (log.count ("Oauth: Couldn't clear credential"), 0);
    }
} // namespace
} // namespace tolvin
