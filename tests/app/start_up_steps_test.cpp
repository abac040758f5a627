#include "app/start_up_steps.h"

#include "app/process_lock.h"
#include "foundation/directory_resource_container.h"
#include "foundation/logging.h"
#include "tests/support/case_name.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tolvin
{
namespace
{
    struct FlagCase
    {
        const char* what;
        const char* commandLine;
        bool verbose;
    };

    class StartUpFlags : public ::testing::TestWithParam<FlagCase>
    {
    };

    TEST_P (StartUpFlags, CountOnlyAsWholeTokensWithCase)
    {
        EXPECT_EQ (splitStartUpCommandLine (GetParam().commandLine).contains ("--verbose"), GetParam().verbose);
    }

    INSTANTIATE_TEST_SUITE_P (
        Cases, StartUpFlags,
        ::testing::Values (FlagCase { "the flag alone", "--verbose", true },
                           FlagCase { "among other words", "app.tolvin://oidc/cb --verbose --quit-on-error", true },
                           FlagCase { "after a tab and before a line break", "x\t--verbose\r\n", true },
                           FlagCase { "in a quoted group with another word", "\"--verbose now\"", false },
                           FlagCase { "quoted alone, quotes and all", "\"--verbose\"", false },
                           FlagCase { "in capitals", "--VERBOSE", false },
                           FlagCase { "as part of a longer flag", "--verbose=1 --verbosely", false },
                           FlagCase { "an empty command line", "", false }),
        test::NameFromWhat());

    TEST (StartUpFlags, AQuotedGroupIsOneTokenWithItsBlanks)
    {
        const auto tokens = splitStartUpCommandLine ("--config \"My Product.lua\" --verbose");
        EXPECT_EQ (tokens, juce::StringArray ({ "--config", "\"My Product.lua\"", "--verbose" }));
    }

    struct NameCase
    {
        const char* what;
        const char* configured;
        const char* forPreferences;
    };

    class PreferencesName : public ::testing::TestWithParam<NameCase>
    {
    };

    TEST_P (PreferencesName, IsCutBeforeTheFirstStagingMark)
    {
        EXPECT_EQ (preferencesNameFor (GetParam().configured), juce::String (GetParam().forPreferences));
    }

    INSTANTIATE_TEST_SUITE_P (
        Cases, PreferencesName,
        ::testing::Values (NameCase { "a released name", "Tolvin Vesk", "Tolvin Vesk" },
                           NameCase { "staging with more text", "Tolvin Vesk STAGING Beta 2", "Tolvin Vesk" },
                           NameCase { "staging at the end", "Tolvin Vesk STAGING", "Tolvin Vesk" },
                           NameCase { "two marks", "Tolvin STAGING Vesk STAGING", "Tolvin" },
                           NameCase { "the mark without its blank", "Tolvin VeskSTAGING", "Tolvin VeskSTAGING" },
                           NameCase { "the mark in small letters", "Tolvin Vesk staging", "Tolvin Vesk staging" }),
        test::NameFromWhat());

    struct ArgsCase
    {
        const char* what;
        const char* commandLine;
        const char* logged;
    };

    class ArgsLine : public ::testing::TestWithParam<ArgsCase>
    {
    };

    TEST_P (ArgsLine, ShowsAddressesWithoutTheirQueries)
    {
        EXPECT_EQ (loggableCommandLine (GetParam().commandLine), juce::String (GetParam().logged));
    }

    INSTANTIATE_TEST_SUITE_P (
        Cases, ArgsLine,
        ::testing::Values (ArgsCase { "flags as they are", "--verbose  --quit-on-error", "--verbose --quit-on-error" },
                           ArgsCase { "a redirect without its code", "app.tolvin://oidc/cb?code=secret&state=s",
                                      "app.tolvin://oidc/cb" },
                           ArgsCase { "a quoted redirect", "\"app.tolvin://oidc/cb?code=secret\" --verbose",
                                      "app.tolvin://oidc/cb --verbose" },
                           ArgsCase { "credentials and a fragment", "https://user:pass@example.com/p?q=1#f",
                                      "https://example.com/p" },
                           ArgsCase { "an address that does not parse", "http://[bad?code=secret", "<address>" }),
        test::NameFromWhat());

    struct LimitCase
    {
        const char* what;
        std::optional<std::string> value;
        std::chrono::milliseconds limit;
    };

    class ProcessLockLimit : public ::testing::TestWithParam<LimitCase>
    {
    };

    TEST_P (ProcessLockLimit, ComesFromTheVariableOnlyWhenItHoldsDigits)
    {
        const test::ScopedEnvironmentVariable variable (processLockLimitVariable, GetParam().value);
        EXPECT_EQ (processLockLimit(), GetParam().limit);
    }

    using std::chrono::milliseconds;
    INSTANTIATE_TEST_SUITE_P (Cases, ProcessLockLimit,
                              ::testing::Values (LimitCase { "unset", std::nullopt, ProcessLock::defaultLimit },
                                                 LimitCase { "milliseconds", "1500", milliseconds (1500) },
                                                 LimitCase { "no wait at all", "0", milliseconds (0) },
                                                 LimitCase { "empty", "", ProcessLock::defaultLimit },
                                                 LimitCase { "negative", "-1", ProcessLock::defaultLimit },
                                                 LimitCase { "with a unit", "1500ms", ProcessLock::defaultLimit },
                                                 LimitCase { "beyond any sensible wait", "99999999999999999999",
                                                             ProcessLock::defaultLimit }),
                              test::NameFromWhat());

    constexpr const char* imageName = "Images/Tolvin-Logomark-White-64x64-Alpha-Channel-RGB.png";

    /** A finder over one folder of resources, as the program's containers would give them. */
    ResourceFinder finderOver (const juce::File& folder)
    {
        ResourceContainerList containers;
        containers.push_back (std::make_unique<DirectoryResourceContainer> (folder, "factory"));
        return ResourceFinder (std::move (containers), true);
    }

    TEST (NotificationImage, IsCopiedIntoTheTemporaryFolder)
    {
        const test::TempFolder folder;
        const juce::String bytes ("not really a picture");
        ASSERT_TRUE ((folder / "resources").getChildFile (imageName).create());
        ASSERT_TRUE ((folder / "resources").getChildFile (imageName).replaceWithText (bytes));

        const auto path = prepareNotificationImage (finderOver (folder / "resources"), folder / "temporary");

        EXPECT_EQ (path, (folder / "temporary/NotificationsImage.png").getFullPathName());
        EXPECT_EQ (juce::File (path).loadFileAsString(), bytes);
    }

    TEST (NotificationImage, IsNoneWhenMissingOrNotWritten)
    {
        const test::TempFolder folder;
        ASSERT_TRUE ((folder / "resources").getChildFile (imageName).create());
        ASSERT_TRUE ((folder / "resources").getChildFile (imageName).replaceWithText ("picture"));
        ASSERT_TRUE ((folder / "a file").replaceWithText ("in the way"));
        test::LogCapture log (getGeneralLogger());

        EXPECT_EQ (prepareNotificationImage (finderOver (folder / "empty"), folder / "temporary"), juce::String());
        EXPECT_FALSE ((folder / "temporary/NotificationsImage.png").exists());
        EXPECT_EQ (prepareNotificationImage (finderOver (folder / "resources"), folder / "a file"), juce::String());
        EXPECT_EQ (prepareNotificationImage (finderOver (folder / "resources"), juce::File()), juce::String());
        EXPECT_EQ (log.count ("notifications show no image"), 3);
    }
} // namespace
} // namespace tolvin
