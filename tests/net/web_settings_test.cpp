/*
 * Checks that a web setting can be replaced through its own environment variable, and that the
 * defaults are usable. One table pairs the variables with pointers to members; it feeds the
 * parameterised tests as well as the fixture that unsets the variables. The tests change the
 * environment and then call getWebSettings again, so they rely on it reading the variables anew
 * and not keeping an earlier result.
 */
#include "net/web_settings.h"

#include "net/curl_url.h"
#include "tests/support/case_name.h"
#include "tests/support/scoped_environment.h"

#include <gtest/gtest.h>

#include <set>

namespace tolvin
{
namespace
{
    using tolvin::test::PrintTo;

    struct SettingCase
    {
        std::string what;
        std::string variable;
        // The pointer to member lets one test body read whichever field a case names, and
        // comparing two pointers tells whether they mean the same field.
        std::string WebSettings::*field;
    };

    // A setting missing here would go unchecked by the override tests and would stay set in
    // DefaultWebSettings.
    const SettingCase settingCases[] = {
        { "api base", "TOLVIN_API_BASE", &WebSettings::apiBase },
        { "accounts base", "TOLVIN_ACCOUNTS_BASE", &WebSettings::accountsBase },
        { "website", "TOLVIN_WEBSITE_URL", &WebSettings::websiteUrl },
        { "support page", "TOLVIN_SUPPORT_URL", &WebSettings::supportUrl },
        { "update site", "TOLVIN_UPDATE_SITE", &WebSettings::updateSite },
        { "client id", "TOLVIN_CLIENT_ID", &WebSettings::clientId },
    };

    class WebSetting : public ::testing::TestWithParam<SettingCase>
    {
    };

    TEST_P (WebSetting, ItsVariableOverridesOnlyIt)
    {
        // The guard lives only inside the lambda, so the variable is unset just while the defaults
        // are read. The other variables keep their values for both readings, which keeps the
        // comparison fair even where the environment sets them.
        const auto defaults = [&]
        {
            const test::ScopedEnvironmentVariable unset (GetParam().variable, std::nullopt);
            return getWebSettings();
        }();
        const test::ScopedEnvironmentVariable set (GetParam().variable, "http://override.test/x");
        const auto settings = getWebSettings();
        for (const auto& other : settingCases)
        {
            if (other.field == GetParam().field)
                EXPECT_EQ (settings.*other.field, "http://override.test/x");
            else
                EXPECT_EQ (settings.*other.field, defaults.*other.field) << other.what;
        }
    }

    TEST_P (WebSetting, AnEmptyVariableKeepsTheDefault)
    {
        const auto defaultValue = [&]
        {
            const test::ScopedEnvironmentVariable unset (GetParam().variable, std::nullopt);
            return getWebSettings().*GetParam().field;
        }();
        const test::ScopedEnvironmentVariable empty (GetParam().variable, "");
        // Without this an empty default would equal an empty override, and the next check would
        // pass for the wrong reason.
        EXPECT_FALSE (defaultValue.empty());
        EXPECT_EQ (getWebSettings().*GetParam().field, defaultValue);
    }

    INSTANTIATE_TEST_SUITE_P (WebSettings, WebSetting, ::testing::ValuesIn (settingCases), test::NameFromWhat());

    class DefaultWebSettings : public ::testing::Test
    {
    protected:
        DefaultWebSettings()
        {
            for (const auto& c : settingCases)
                unset.push_back (std::make_unique<test::ScopedEnvironmentVariable> (c.variable, std::nullopt));
        }

        // Holds the guards until the test ends; growing the vector moves the pointers and not the
        // guards.
        std::vector<std::unique_ptr<test::ScopedEnvironmentVariable>> unset;
    };

    TEST_F (DefaultWebSettings, ReachTheStandInWithAHostPerService)
    {
        const auto settings = getWebSettings();
        const CurlUrl api (settings.apiBase), accounts (settings.accountsBase), update (settings.updateSite);
        std::set<std::string> hosts;
        for (const auto* url : { &api, &accounts, &update })
        {
            // Ends the test on an invalid URL before its port and host are read.
            ASSERT_TRUE (url->isValid());
            EXPECT_EQ (url->getPart (CURLUPART_PORT), "8470");
            hosts.insert (url->getHost());
        }
        // Bearer tokens are kept per host, so the API's must never reach the others.
        EXPECT_EQ (hosts.size(), 3u);
        EXPECT_EQ (api.getPath(), "/api/v1");
        EXPECT_EQ (accounts.getPath(), "/api/v1");
        // The manifest and installer URLs add their own slash after this base, so one at its end
        // would be doubled.
        EXPECT_NE (settings.updateSite.back(), '/');
        EXPECT_TRUE (CurlUrl (settings.websiteUrl).isValid());
        EXPECT_TRUE (CurlUrl (settings.supportUrl).isValid());
    }
} // namespace
} // namespace tolvin
