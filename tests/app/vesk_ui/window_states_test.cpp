/*
 * Drives the real window with clicks at fixed pixel positions and with Lua snippets, then checks
 * the values in state nodes such as "user" and "selfUpdate" as well as the picture drawn. A
 * sign-in takes its steps in a fixed order: click, wait until the browser was opened, hand the
 * redirect back, wait for the new status. Values that change in answer to a request are waited for
 * before the picture is compared, which would otherwise show the state before. Faults and saved
 * tokens are set up ahead of the step that meets them.
 */
#include "foundation/error_code_identifiers.h"
#include "foundation/vesk_identifiers.h"
#include "net/credential_store.h"
#include "tests/app/vesk_ui/vesk_window_fixture.h"

#include <gtest/gtest.h>

// The window's own states around the pages: signed out, signing in, a failed
// sign-in, signed in, the program's banners and the narrow layout, each
// reached through the real add-on against the stand-in and compared with its
// committed picture.
namespace tolvin::test
{
namespace
{
    const juce::String loggedIn = veskIds::loggedIn.toString();
    const juce::String loggedOut = veskIds::loggedOut.toString();

    class VeskWindow : public VeskWindowFixture
    {
    protected:
        // Runs after each test, also one that a failed ASSERT cut short, and reports every
        // offending line, not just the first. A test that provokes warnings has to clear the log
        // as its last step.
        void TearDown() override
        {
            for (const auto& line : log.lines())
                EXPECT_LT (line.level, spdlog::level::warn) << "the script logged: " << line.text;
        }
    };

    TEST_F (VeskWindow, SignsInThroughItsButtonAndTheBrowserAndOutAgain)
    {
        openWindow();
        ASSERT_EQ (valueOf ("user", veskIds::status), loggedOut);
        expectLooksLike ("shell_signed_out");

        ASSERT_TRUE (clickAt (signInButtonCentre)) << "no button where sign_in_view.lua says";
        ASSERT_TRUE (browserOpened());
        // The redirect is held back until this picture is taken; handing it over ends the waiting
        // state.
        expectLooksLike ("shell_signing_in");

        handBackRedirect();
        ASSERT_TRUE (waitForValue ("user", veskIds::status, loggedIn));
        // The status can change while the library is still empty, and the picture would then lack
        // its entries.
        ASSERT_TRUE (waitFor ([this] { return veskNode ("library").getNumChildren() > 0; }));
        EXPECT_EQ (valueOf ("user", veskIds::emailAddress), "ada@example.com");
        expectLooksLike ("shell_signed_in");

        // "Sign out" sits at the right end of the header. The window is signed
        // out at once; the sign-out page's redirect, which a closed tab never
        // sends, finds nothing left to do.
        ASSERT_TRUE (clickAt ({ 940, 32 }));
        ASSERT_TRUE (browserOpened()) << "the sign-out page was not opened";
        EXPECT_EQ (valueOf ("user", veskIds::status), loggedOut);
        expectLooksLike ("shell_signed_out");
        handBackRedirect();
        EXPECT_EQ (valueOf ("user", veskIds::status), loggedOut);
        EXPECT_TRUE (clickAt (signInButtonCentre)) << "the sign-in view is not back";
    }

    TEST_F (VeskWindow, ASignInTurnedDownInTheBrowserIsCalledCancelled)
    {
        openWindow();
        ASSERT_TRUE (clickAt (signInButtonCentre));
        ASSERT_TRUE (browserOpened());
        // What the account service sends back when the person presses "Cancel" on its page.
        const auto state = juce::String (*redirect).fromFirstOccurrenceOf ("state=", false, false);
        // Only the state is kept from the real redirect, since the answer must carry it to be
        // matched to the waiting sign-in. It is all the text after "state=", so "...&state=xyz"
        // gives "xyz", and parameters behind it would come along too.
        redirect = ("app.tolvin://oidc/cb?error=access_denied&error_description=The+user+cancelled&state=" + state)
                       .toStdString();
        handBackRedirect();

        ASSERT_TRUE (waitForValue ("user", veskIds::errorCode, "Auth_Cancelled"));
        expectLooksLike ("shell_sign_in_cancelled");
        // A cancelled attempt must not block the next one. A fatal failure inside a helper only
        // leaves that helper, so without this macro the test would run on after it.
        ASSERT_NO_FATAL_FAILURE (signInThroughTheBrowser());
        EXPECT_TRUE (waitForValue ("user", veskIds::status, loggedIn));
    }

    TEST_F (VeskWindow, ASavedSignInTheServiceNoLongerTakesAsksQuietlyToSignInAgain)
    {
        // The token has to be in the store before the window opens, because the error is expected
        // as soon as openWindow returns.
        ASSERT_TRUE (saveRefreshToken (store, "a token the service never issued"));
        openWindow();
        ASSERT_EQ (valueOf ("user", veskIds::errorCode), "Auth_AuthenticationFailed");
        expectLooksLike ("shell_sign_in_again");
        ASSERT_NO_FATAL_FAILURE (signInThroughTheBrowser());
        EXPECT_TRUE (waitForValue ("user", veskIds::status, loggedIn));
    }

    TEST_F (VeskWindow, CancellingTheBrowserSignInShowsTheWelcomeAgain)
    {
        openWindow();
        ASSERT_TRUE (clickAt (signInButtonCentre));
        ASSERT_TRUE (browserOpened());
        // "Cancel" takes the note's place under the waiting ring.
        ASSERT_TRUE (clickAt ({ 500, 478 }));
        // The same picture as after a fresh start, so nothing of the given-up attempt, such as an
        // error text, may remain.
        expectLooksLike ("shell_signed_out");
    }

    TEST_F (VeskWindow, ShowsItIsSigningInWhileTheAccountServiceAnswers)
    {
        openWindow();
        // Slows the answer to the next token request so that the state in between lasts long
        // enough to be seen and drawn. It must be set before the sign-in that sends the request.
        faultNextTokenRequest ("trickle", { { "delay", 2 }, { "bytes", 65536 } });
        ASSERT_NO_FATAL_FAILURE (signInThroughTheBrowser());
        ASSERT_TRUE (waitForValue ("user", veskIds::status, veskIds::refreshing.toString()));
        expectLooksLike ("shell_signing_in_account");
        EXPECT_TRUE (waitForValue ("user", veskIds::status, loggedIn));
    }

    TEST_F (VeskWindow, AFailedSignInSaysWhyAndTriesAgainFromTheSameButton)
    {
        openWindow();
        // The fault is for one token request: the first attempt gets the 503, and the second one
        // below is answered normally.
        faultNextTokenRequest ("status", { { "status", 503 },
                                           { "content_type", "application/json" },
                                           { "body", R"({"error": "temporarily_unavailable"})" } });
        ASSERT_NO_FATAL_FAILURE (signInThroughTheBrowser());
        // Waits for any error code and compares it afterwards, so a wrong code fails with its name
        // shown instead of using up the whole wait.
        ASSERT_TRUE (waitFor ([this] { return valueOf ("user", veskIds::errorCode).isNotEmpty(); }));
        EXPECT_EQ (valueOf ("user", veskIds::errorCode), "Auth_ServerErr");
        expectLooksLike ("shell_sign_in_failed");

        // "Try again" sits where "Sign in" was.
        ASSERT_NO_FATAL_FAILURE (signInThroughTheBrowser());
        EXPECT_TRUE (waitForValue ("user", veskIds::status, loggedIn));
    }

    TEST_F (VeskWindow, OffersTheSelfUpdateInABanner)
    {
        openWindow (true);
        // Records each notice's title and first line instead of showing it. This has to be in
        // place before signIn, or the notice of the offer could be missed. The list is a global so
        // that the later snippet can read it.
        ASSERT_TRUE (runLua ("shownNotices = {}\n"
                             "require ('vesk.desktop_notices').present = function (title, line1, line2)\n"
                             "    shownNotices[#shownNotices + 1] = title .. ' / ' .. line1\n"
                             "end"));
        signIn();
        ASSERT_TRUE (waitForValue ("selfUpdate", veskIds::installStatus, veskIds::updateAvailable.toString()));
        expectLooksLike ("shell_update_offered");
        // Exactly one notice is allowed, so a repeated one fails too. The last argument of find
        // makes it take the text literally, not as a pattern.
        EXPECT_TRUE (runLua ("assert (#shownNotices == 1 and shownNotices[1]:find ('Tolvin Vesk update', 1, true),"
                             " table.concat (shownNotices, ', '))"));

        // No helper lies beside the test, so the update cannot start.
        const ScopedEnvironmentVariable launchDirectly ("TOLVIN_HELPER_LAUNCH", std::string ("direct"));
        ASSERT_TRUE (clickAt ({ 900, 91 })) << "no \"Install update\" at the banner's right end";
        ASSERT_TRUE (waitForValue ("selfUpdate", veskIds::installStatus, veskIds::installFailed.toString()));
        expectLooksLike ("shell_update_failed");
    }

    TEST_F (VeskWindow, SaysWhenTheNetworkIsLost)
    {
        openWindow();
        signIn();
        net.standin.stop();
        ASSERT_TRUE (runLua ("app.vesk.library.refreshNow ()"));
        ASSERT_TRUE (waitForValue ("library", veskIds::errorCode, "Api_NetworkErr"));
        expectLooksLike ("shell_network_lost");
    }

    TEST_F (VeskWindow, LaysItselfOutForANarrowerWindow)
    {
        openWindow (true);
        // Smaller than the full 1000 by 680 both ways. The centred button moves to x = 640 / 2 =
        // 320 and up by (680 - 436) / 2 = 122 pixels, which is where the click below goes.
        restrictWindowSize (640, 436);
        EXPECT_EQ (gui->getBounds(), juce::Rectangle<int> (0, 0, 640, 436));
        expectLooksLike ("shell_narrow_signed_out");

        // The sign-in view stays centred, its button with it.
        ASSERT_TRUE (clickAt ({ 320, signInButtonCentre.y - (680 - 436) / 2 }));
        ASSERT_TRUE (browserOpened());
        handBackRedirect();
        ASSERT_TRUE (waitForValue ("user", veskIds::status, loggedIn));
        ASSERT_TRUE (waitFor ([this] { return veskNode ("library").getNumChildren() > 0; }));
        // The banner puts its text below its title.
        ASSERT_TRUE (waitForValue ("selfUpdate", veskIds::installStatus, veskIds::updateAvailable.toString()));
        expectLooksLike ("shell_narrow_signed_in");
    }

    // The shared widgets of vesk.style that the pages build from, each kind
    // and state once, over the whole window.
    constexpr const char* styleSampler = R"(
local ui = require ('tolvin.ui')
local style = require ('vesk.style')
local function heading (text) return style.text { gridRow = 1, gridColumn = { 1, 5 }, kind = 'heading', value = text } end
app.view.sample = ui.Frame {
    x = 0, y = 0, width = 1000, height = 680, zIndex = 10,
    backgroundColor = style.colours.window,
    gridRows = { 110, 110, "1ratio" }, gridColumns = 1, gridPad = 24, gridGap = 16,
    buttons = style.card {
        gridRow = 1, gridColumn = 1, gridRows = { 24, "1ratio" }, gridColumns = 5,
        title = heading ('Buttons'),
        style.button { gridRow = 2, gridColumn = 1, text = 'Install' },
        style.button { gridRow = 2, gridColumn = 2, text = 'Choose folder', kind = 'secondary' },
        style.button { gridRow = 2, gridColumn = 3, text = 'Uninstall', kind = 'danger' },
        style.button { gridRow = 2, gridColumn = 4, text = 'Cancel', kind = 'quiet' },
        style.button { gridRow = 2, gridColumn = 5, text = 'Update', enabled = false },
    },
    progress = style.card {
        gridRow = 2, gridColumn = 1, gridRows = { 24, "1ratio" }, gridColumns = { 200, 200, 200, "1ratio" },
        title = heading ('Progress and status'),
        style.progressBar { gridRow = 2, gridColumn = 1, width = 180, value = 0 },
        style.progressBar { gridRow = 2, gridColumn = 2, width = 180, value = 0.35 },
        style.progressBar { gridRow = 2, gridColumn = 3, width = 180, value = 1, colour = style.colours.success },
        ui.Frame {
            gridRow = 2, gridColumn = 4, gridRows = 1, gridColumns = { 96, 96, 96 },
            style.badge { gridRow = 1, gridColumn = 1, text = 'Installed', colour = style.colours.success },
            style.badge { gridRow = 1, gridColumn = 2, text = 'Update', colour = style.colours.accent },
            style.badge { gridRow = 1, gridColumn = 3, text = 'Failed', colour = style.colours.danger },
        },
    },
    text = style.card {
        gridRow = 3, gridColumn = 1, gridRows = { 44, 32, 26, 24, 22, 1, "1ratio" }, gridColumns = { "1ratio", "1ratio" },
        display = style.text { gridRow = 1, gridColumn = 1, kind = 'display', value = 'Display' },
        titleText = style.text { gridRow = 2, gridColumn = 1, kind = 'title', value = 'Title' },
        headingText = style.text { gridRow = 3, gridColumn = 1, kind = 'heading', value = 'Heading' },
        body = style.text { gridRow = 4, gridColumn = 1, kind = 'body', value = 'Body text' },
        secondary = style.text { gridRow = 5, gridColumn = 1, kind = 'secondary', value = 'Secondary text' },
        rule = style.divider { gridRow = 6, gridColumn = { 1, 2 } },
        caption = style.text { gridRow = 1, gridColumn = 2, kind = 'caption', value = 'Caption text' },
        link = style.link { gridRow = 2, gridColumn = 2, value = 'A link to a web page', url = 'https://tolvin.example/' },
        paragraph = style.paragraph {
            gridRow = { 3, 3 }, gridColumn = 2, kind = 'secondary',
            value = 'A paragraph wraps over as many lines as its cell holds, so longer explanations stay readable.',
        },
    },
}
)";

    TEST_F (VeskWindow, DrawsItsSharedWidgetsAsDesigned)
    {
        openWindow();
        // Adds the sampler to the view already open; its full size of 1000 by 680 and its zIndex
        // of 10 lay it over the signed-out page.
        ASSERT_TRUE (runLua (styleSampler));
        expectLooksLike ("shell_style_widgets");
    }

    // Every error name the program writes has words of its own; only a name it
    // does not know falls back to those of "Unknown".
    TEST_F (VeskWindow, HasItsOwnTextForEveryErrorName)
    {
        openWindow();
        // Kept in a global, as a local would end with this snippet and the checks below run as
        // snippets of their own.
        ASSERT_TRUE (runLua ("texts = require ('vesk.error_texts')"));
        for (const auto* name : errorCodeIds::allTexts)
        {
            // For a name X this asserts that the text of X differs from that of "Unknown", or that
            // X is "Unknown" itself, which could not pass otherwise. The name goes between single
            // quotes unescaped, so it must not contain one.
            const juce::String check = juce::String ("assert (texts.forName ('") + name
                                       + "') ~= texts.forName ('Unknown') or '" + name + "' == 'Unknown')";
            EXPECT_TRUE (runLua (check)) << name << " reads as \"Unknown\"";
        }
        // Joined names, each text once; a name of a later version reads as "Unknown".
        EXPECT_TRUE (runLua ("local both = texts.forCode ('Install_DownloadFail,Install_DiskFull,Install_DiskFull')\n"
                             "assert (both == texts.forName ('Install_DownloadFail') .. ' ' .. "
                             "texts.forName ('Install_DiskFull'), both)"));
        EXPECT_TRUE (runLua ("assert (texts.forCode ('Unknown (Install) 9') == texts.forName ('Unknown'))\n"
                             "assert (texts.forCode ('') == nil)"));
        // Drops whatever the look-ups logged, since TearDown would fail the test on a warning. It
        // has to stay behind the last look-up.
        log.clear();
    }
} // namespace
} // namespace tolvin::test
