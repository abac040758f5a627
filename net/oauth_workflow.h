#pragma once

#include "foundation/unique_function.h"
#include "net/credential_store.h"
#include "net/curl_url.h"
#include "net/http_context.h"
#include "net/oauth_clock.h"
#include "net/oauth_interface.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace tolvin
{
/** Signs the user in to the account service with OAuth 2.0 and OpenID Connect
    (authorisation code with PKCE in the system browser), keeps the access
    token fresh and signs out again. Every operation computes one action and
    changes the phase under the workflow's lock; the credential store is
    written and the listeners are told after the lock is released, so a slow
    keyring never holds up isLoggedIn, isBusy or another operation. Made,
    driven and destroyed on the message thread; token replies arrive on the
    HTTP thread. */
class OauthWorkflow : public OauthInterface, public juce::MultiTimer
{
public:
    /** Opens the URL text in the browser; true when one was started. */
    using UrlOpener = UniqueFunction<bool (const char* url)>;

    /** The timer ids: the retry after a network failure and the access token's refresh. */
    static constexpr int retryTimer = 0;
    static constexpr int refreshTimer = 1;

    /** Borrows the HTTP context, the credential store and the clock, which must
        outlive every request and revocation the workflow starts. An empty
        opener opens the URL with the desktop's default handler. Starts nothing. */
    OauthWorkflow (HttpContext& http, CredentialStore& credentials, juce::File pendingFile, UrlOpener openUrl = {},
                   OauthClock& clock = getSystemOauthClock());

    /** Waits until the effects being carried out on another thread are done;
        cancels no request; a token reply arriving later only stores its
        refresh token. */
    ~OauthWorkflow() override;

    void login() override;
    void loginSilently() override;
    void logoutInteractive() override;
    void logoutSilently() override;
    bool isLoggedIn() override;
    bool isBusy() override;
    void checkTimers (const double& seconds) override;

    /** The browser's redirect to "app.tolvin://oidc/cb" after an authorisation;
        false when it was ignored: it answers no pending sign-in, or the
        workflow is signed in already. */
    bool handleBrowserCallback (const CurlUrl& redirect);

    /** The browser's redirect to "app.tolvin://oidc/logout" after the sign-out page. */
    void handleLogoutCallback();

    /** The seconds until the access token's refresh is due; none while no refresh is armed. */
    std::optional<double> getSecondsUntilRefresh();

    /** A JUCE timer fired: each fires once, then runs its work. */
    void timerCallback (int timerId) override;

    /** The pending-authorisations file's place: "persistent/oauth" in the user's application data. */
    static juce::File getDefaultPendingFile();

private:
    class Pimpl;

    /** Records the due time and, until checkTimers took the timers over, starts the JUCE timer. Any thread. */
    void armTimer (int timerId, std::int64_t milliseconds);
    void runTimerWork (int timerId);

    OauthClock& clock;

    std::mutex timerMutex; ///< guards the four members below; never held while a timer's work runs
    bool manualTimers = false;
    std::int64_t retryDue = 0;
    bool retryArmed = false;
    std::int64_t refreshDue = 0;
    bool refreshArmed = false;

    std::shared_ptr<Pimpl> pimpl;
};
} // namespace tolvin
