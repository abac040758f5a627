/*
 * Feeds command lines to handleReceivedCommandLine and compares the calls that reach a recording
 * ReceivedUrlTarget. A line that starts with the app's scheme, once quotes at its ends are
 * dropped, brings the window to the front; a sign in or sign out redirect is handled before that.
 * The other lines cause no call.
 */
#include "app/received_url.h"

#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvin
{
namespace
{
    /** Records each call as a line: "signin <path>", "signout", "front". */
    struct RecordingTarget : ReceivedUrlTarget
    {
        void handleBrowserCallback (const CurlUrl& redirect) override
        {
            // Adds the code parameter to the path, so a case also shows that the query came
            // through and not just which handler was chosen.
            calls.push_back ("signin " + redirect.getPath() + " code=" + redirect.getQueryParameters()["code"]);
        }
        void handleLogoutCallback() override { calls.push_back ("signout"); }
        void bringToFront() override { calls.push_back ("front"); }

        std::vector<std::string> calls;
    };

    struct ReceivedCase
    {
        const char* what;
        const char* commandLine;
        std::vector<std::string> calls;
    };

    class ReceivedCommandLine : public ::testing::TestWithParam<ReceivedCase>
    {
    };

    TEST_P (ReceivedCommandLine, ReachesTheWorkflowAndTheWindowAsItsUrlSays)
    {
        RecordingTarget target;
        handleReceivedCommandLine (juce::String::fromUTF8 (GetParam().commandLine), target);
        // Compares the whole list, so a missing call, an extra one or "front" ahead of "signin"
        // fails.
        EXPECT_EQ (target.calls, GetParam().calls);
    }

    const std::vector<std::string> frontOnly { "front" };

    // oidc counts as the first folder of the path, as in "signin /oidc/cb", not as a host. Case
    // matters in the scheme and in that folder but not in the last part: oidc/CB signs in, OIDC/cb
    // just brings the window forward, and APP.TOLVIN does nothing. The last part has to match as a
    // whole, so cb2 and cb/more are no callbacks. With a blank or a flag in front, the line does
    // not start with the scheme and is ignored.
    INSTANTIATE_TEST_SUITE_P (
        Cases, ReceivedCommandLine,
        ::testing::Values (
            ReceivedCase {
                "a sign in redirect", "app.tolvin://oidc/cb?code=c1&state=s", { "signin /oidc/cb code=c1", "front" } },
            ReceivedCase {
                "a quoted redirect", "\"app.tolvin://oidc/cb?code=c2\"", { "signin /oidc/cb code=c2", "front" } },
            ReceivedCase { "several quotes at both ends",
                           "\"\"app.tolvin://oidc/cb?code=c3\"\"\"",
                           { "signin /oidc/cb code=c3", "front" } },
            ReceivedCase { "the last part of the path without case",
                           "app.tolvin://oidc/CB?code=c4",
                           { "signin /oidc/CB code=c4", "front" } },
            ReceivedCase { "a sign out redirect", "app.tolvin://oidc/logout", { "signout", "front" } },
            ReceivedCase { "a sign out redirect without case", "\"app.tolvin://oidc/LogOut\"", { "signout", "front" } },
            ReceivedCase { "the oidc folder only with case", "app.tolvin://OIDC/cb?code=c5", frontOnly },
            ReceivedCase { "another path under oidc", "app.tolvin://oidc/cb2", frontOnly },
            ReceivedCase { "a path past the callback", "app.tolvin://oidc/cb/more", frontOnly },
            ReceivedCase { "a path outside oidc", "app.tolvin://library/open", frontOnly },
            ReceivedCase { "the scheme alone", "app.tolvin://", frontOnly },
            ReceivedCase { "a second start without arguments", "", {} }, ReceivedCase { "only quotes", "\"\"", {} },
            ReceivedCase { "the scheme in capitals", "APP.TOLVIN://oidc/cb?code=c6", {} },
            ReceivedCase { "a flag before the url", "--quit-on-error app.tolvin://oidc/cb?code=c7", {} },
            ReceivedCase { "a flag alone", "--quit-on-error", {} },
            ReceivedCase { "a blank before the url", " app.tolvin://oidc/cb?code=c8", {} },
            ReceivedCase { "another scheme", "https://oidc/cb?code=c9", {} }),
        test::NameFromWhat());
} // namespace
} // namespace tolvin
