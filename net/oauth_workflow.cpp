/*
 * Runs the sign-in as a state machine behind one mutex. An operation, redirect, timer or token
 * reply takes the mutex, turns the current phase into an Action and hands it to dispatch, which
 * changes the phase and queues effects. carryOutEffects then releases the mutex around each store
 * write or notification, so a listener may start another operation. Received tokens are written
 * this way too, and finishSignIn completes the sign-in after the write. Replies share ownership of
 * the Pimpl and may outlive the workflow, whose destructor cuts the link. The timers have their
 * own mutex, taken inside the other and never around it.
 */
#include "net/oauth_workflow.h"

#include "foundation/known_folders.h"
#include "foundation/launch_file.h"
#include "foundation/logging.h"
#include "net/oauth_workflow_pimpl.h"
#include "net/web_settings.h"

#include <juce_core/juce_core.h>

namespace tolvin
{
namespace
{
    constexpr int retryDelayMilliseconds = 10000;

    /** The desktop's handler of the URL, started without a shell. */
    const auto openInDefaultBrowser = [] (const char* url)
    { return ! launchUrl (juce::String::fromUTF8 (url)).has_value(); };

    // Joins lambdas into one visitor whose call operator is chosen by the type of the action; an
    // action type that no lambda accepts fails to compile.
    template <typename... Visitors>
    struct Overloaded : Visitors...
    {
        using Visitors::operator()...;
    };
} // namespace

OauthWorkflow::Pimpl::Pimpl (OauthWorkflow& workflow, HttpContext& httpContext, CredentialStore& credentialStore,
                             juce::File pendingFile, UrlOpener urlOpener, OauthClock& oauthClock)
    : http (httpContext), credentials (credentialStore), clock (oauthClock),
      openUrl (urlOpener ? std::move (urlOpener) : UrlOpener (openInDefaultBrowser)), owner (&workflow),
      pending (std::move (pendingFile))
{
}

// The names follow the order of the alternatives in Phase, since index() selects them: a phase
// added or moved there must be added or moved here.
const char* OauthWorkflow::Pimpl::phaseName (const Phase& phase) noexcept
{
    constexpr const char* names[] = { "LoggedOut", "LoggedIn", "RequestingToken", "RefreshingToken", "Error" };
    return names[phase.index()];
}

// Needs the mutex held and only queues store writes and notifications, so the caller must follow
// it with carryOutEffects. Some handlers dispatch a second action themselves, as when the browser
// cannot be opened.
void OauthWorkflow::Pimpl::dispatch (Action action)
{
    std::visit (Overloaded { [this] (Logout&) { handleLogout(); },
                             [this] (TokensReceived& a) { handleTokensReceived (std::move (a.tokens)); },
                             [this] (RequestToken& a)
                             {
                                 // Sent before the phase takes the request, because the move
                                 // empties it. The reply handler needs the mutex held here, so it
                                 // finds the new phase in place. A code exchange counts as
                                 // interactive: a refused one may start over in the browser.
                                 sendTokenRequest (a.request, true);
                                 setPhase (RequestingToken { std::move (a.request) });
                                 notify (Event::TokenRequested, Outcome::NoError);
                             },
                             [this] (RefreshToken& a)
                             {
                                 sendTokenRequest (a.request, a.interactive);
                                 setPhase (RefreshingToken { std::move (a.request), a.interactive });
                                 notify (Event::RefreshStarted, Outcome::NoError);
                             },
                             [this] (Fail& a) { handleFail (a.outcome, std::move (a.description)); },
                             [this] (OpenBrowser& a) { handleOpenBrowser (a); },
                             [this] (SignOutInBrowser& a) { handleSignOutInBrowser (a); } },
                action);
}

// The count lets finishSignIn see that its sign-in was overtaken: tokens received at change 5 are
// dropped if a sign-out made it 6 during the write. Assigning phase directly would hide such a
// change.
void OauthWorkflow::Pimpl::setPhase (Phase next)
{
    phase = std::move (next);
    ++phaseChanges;
}

// Enters and leaves with the lock held, also when an effect throws, but releases it in between, so
// what the caller read from the phase before may no longer hold.
void OauthWorkflow::Pimpl::carryOutEffects (std::unique_lock<std::mutex>& lock)
{
    // Another thread, or a listener further up this one's stack, is already in the loop and will
    // reach the new effects; this keeps them in order and one at a time.
    if (carryingOut)
        return;
    carryingOut = true;
    while (! effects.empty())
    {
        // A copy, since the queue may grow while unlocked. The original stays at the front until
        // done, so that loadStoredToken still sees a write that has not finished.
        const auto effect = effects.front();
        lock.unlock();
        bool written = true;
        try
        {
            written = carryOut (effect);
        }
        catch (...)
        {
            // A listener threw: what is left waits for the next operation.
            lock.lock();
            // The effect that threw is dropped, not repeated, and the waiting destructor is woken.
            effects.pop_front();
            carryingOut = false;
            effectsDone.notify_all();
            throw;
        }
        lock.lock();
        effects.pop_front();
        if (const auto* signIn = std::get_if<CompleteSignIn> (&effect))
        {
            // What finishSignIn queues belongs before effects added during the write: with A and B
            // waiting and its notification N, the queue becomes N, A, B.
            auto later = std::exchange (effects, {});
            finishSignIn (*signIn, written);
            effects.insert (effects.end(), std::make_move_iterator (later.begin()),
                            std::make_move_iterator (later.end()));
        }
    }
    carryingOut = false;
    effectsDone.notify_all();
}

// Runs without the mutex, so it must not touch the phase or the queue. The result matters for
// CompleteSignIn alone, where false turns the sign-in into TokenNotWritten.
bool OauthWorkflow::Pimpl::carryOut (const Effect& effect)
{
    if (const auto* signIn = std::get_if<CompleteSignIn> (&effect))
        return saveRefreshToken (credentials, signIn->tokens.refreshToken);
    if (const auto* change = std::get_if<StoreChange> (&effect))
    {
        switch (change->kind)
        {
            case StoreChange::Kind::saveToken: return saveRefreshToken (credentials, change->text);
            case StoreChange::Kind::poison: poisonRefreshToken (credentials, change->text); break;
            case StoreChange::Kind::clear: Credential::clear (credentials); break;
        }
        return true;
    }
    // The owner's destructor waits until no effect is being carried out and
    // then clears the pointer; notifications left after that go nowhere.
    const auto& notification = std::get<Notify> (effect);
    if (owner != nullptr)
        owner->notify (notification.event, notification.outcome);
    return true;
}

// Answers as if the queued writes were already made, reading them from the newest back: after a
// save and then a clear it reports that no token exists, though the store may still hold one. Only
// with no write queued is the store itself read.
CredentialOrError OauthWorkflow::Pimpl::loadStoredToken()
{
    for (auto effect = effects.rbegin(); effect != effects.rend(); ++effect)
    {
        if (const auto* signIn = std::get_if<CompleteSignIn> (&*effect))
            return signIn->tokens.refreshToken;
        if (const auto* change = std::get_if<StoreChange> (&*effect))
        {
            switch (change->kind)
            {
                case StoreChange::Kind::saveToken: return change->text;
                case StoreChange::Kind::poison: return refreshTokenFromRecord (makePoisonedRecord (change->text));
                case StoreChange::Kind::clear: return make_error_code (Credential::ErrorCode::doesNotExistYet);
            }
        }
    }
    return loadRefreshToken (credentials);
}

void OauthWorkflow::Pimpl::handleLogout()
{
    // Queued even when already signed out, so a leftover or poisoned record goes too; the early
    // return below skips just the phase change and the notification.
    effects.emplace_back (std::in_place_type<StoreChange>, StoreChange { StoreChange::Kind::clear, {} });
    // A signed-out program sends no bearer token: the empty token is none.
    http.setBearerToken (getWebSettings().apiBase, {});
    if (std::holds_alternative<LoggedOut> (phase) && ! loggedOutUnreported)
        return;
    loggedOutUnreported = false;
    setPhase (LoggedOut {});
    notify (Event::LoggedOut, Outcome::NoError);
}

void OauthWorkflow::Pimpl::handleFail (Outcome outcome, std::string description)
{
    // These failures mark the stored credential as poisoned, so that a later silent sign-in fails
    // at once instead of sending it again. A network failure leaves it alone, because the retry
    // needs it.
    const auto poisons =
        outcome == Outcome::AuthenticationFailed || outcome == Outcome::BadApiUsage
        || (outcome == Outcome::ServerError && juce::String (description).equalsIgnoreCase ("account not found"));
    if (poisons)
        effects.emplace_back (std::in_place_type<StoreChange>, StoreChange { StoreChange::Kind::poison, description });
    else if (outcome == Outcome::StateMismatch)
        effects.emplace_back (std::in_place_type<StoreChange>, StoreChange { StoreChange::Kind::clear, {} });
    else if (outcome == Outcome::NetworkError)
    {
        owner->armTimer (retryTimer, retryDelayMilliseconds);
        getCloudLogger().info ("Oauth: Retrying in {}s", retryDelayMilliseconds / 1000);
    }

    // A person who turned the sign-in down met no fault.
    if (outcome == Outcome::Cancelled)
        getCloudLogger().info ("Oauth: Sign-in cancelled in the browser: {}", description);
    else
        getCloudLogger().error ("Oauth: Failed ({}): {}", outcomeName (outcome), description);
    // The description is moved from here, so this must come after the poison record and the log
    // lines that use it.
    setPhase (Error { outcome, std::move (description) });
    notify (Event::Failed, outcome);
}

OauthWorkflow::OauthWorkflow (HttpContext& http, CredentialStore& credentials, juce::File pendingFile,
                              UrlOpener openUrl, OauthClock& oauthClock)
    : clock (oauthClock), pimpl (std::make_shared<Pimpl> (*this, http, credentials, std::move (pendingFile),
                                                          std::move (openUrl), oauthClock))
{
}

// Must not run inside a notification callback: the wait would be for the very effect that is
// calling it.
OauthWorkflow::~OauthWorkflow()
{
    // A reply being dispatched holds the mutex, and the effects being carried
    // out may still tell this object's listeners: wait for both, and let no
    // later reply reach this object.
    std::unique_lock lock (pimpl->mutex);
    // Set before the wait, which releases the mutex: a reply that gets in meanwhile then only
    // saves its refresh token, and a sign-in being written is not completed.
    pimpl->orphaned = true;
    pimpl->effectsDone.wait (lock, [this] { return ! pimpl->carryingOut; });
    pimpl->owner = nullptr;
}

juce::File OauthWorkflow::getDefaultPendingFile()
{
    return getUserAppDataDirectory().getChildFile ("persistent").getChildFile ("oauth");
}

void OauthWorkflow::login()
{
    std::unique_lock lock (pimpl->mutex);
    // A sign-in asked for by the user gets the full number of browser restarts again. From
    // LoggedOut the stored token is tried first; after an error the browser opens directly. In the
    // other phases nothing is started.
    pimpl->browserRestarts = 0;
    if (std::holds_alternative<Pimpl::LoggedOut> (pimpl->phase))
        pimpl->dispatch (pimpl->beginRefresh (true));
    else if (std::holds_alternative<Pimpl::Error> (pimpl->phase))
        pimpl->dispatch (pimpl->beginAuthorisation());
    pimpl->carryOutEffects (lock);
}

void OauthWorkflow::loginSilently()
{
    std::unique_lock lock (pimpl->mutex);
    const auto* error = std::get_if<Pimpl::Error> (&pimpl->phase);
    // Of the errors, only these two are tried again without the user; the retry timer comes
    // through here as well. Any other error stays until login or a logout.
    const auto retries =
        error != nullptr && (error->outcome == Outcome::NetworkError || error->outcome == Outcome::StateMismatch);
    if (std::holds_alternative<Pimpl::LoggedOut> (pimpl->phase) || retries)
        pimpl->dispatch (pimpl->beginRefresh (false));
    pimpl->carryOutEffects (lock);
}

void OauthWorkflow::logoutInteractive()
{
    std::unique_lock lock (pimpl->mutex);
    // Opening the page leaves the phase at LoggedIn; the tokens are revoked when the redirect
    // reaches handleLogoutCallback. If the page cannot be opened, the handler signs out locally.
    if (const auto* loggedIn = std::get_if<Pimpl::LoggedIn> (&pimpl->phase))
        pimpl->dispatch (Pimpl::SignOutInBrowser { loggedIn->tokens.accessToken, loggedIn->tokens.idToken });
    else if (std::holds_alternative<Pimpl::Error> (pimpl->phase))
        pimpl->dispatch (Pimpl::Logout {});
    else
        getCloudLogger().warn ("Oauth: Aborting interactive logout (flow in progress)");
    pimpl->carryOutEffects (lock);
}

void OauthWorkflow::logoutSilently()
{
    std::unique_lock lock (pimpl->mutex);
    // revokeTokens has to read the stored refresh token before the Logout it returns is
    // dispatched, since that queues the clearing of the store.
    if (const auto* loggedIn = std::get_if<Pimpl::LoggedIn> (&pimpl->phase))
        pimpl->dispatch (pimpl->revokeTokens (loggedIn->tokens.accessToken));
    else
        getGeneralLogger().warn ("OauthWorkflow: Aborting non-interactive logout in phase: {}",
                                 Pimpl::phaseName (pimpl->phase));
    pimpl->carryOutEffects (lock);
}

bool OauthWorkflow::isLoggedIn()
{
    const std::scoped_lock lock (pimpl->mutex);
    return std::holds_alternative<Pimpl::LoggedIn> (pimpl->phase);
}

bool OauthWorkflow::isBusy()
{
    const std::scoped_lock lock (pimpl->mutex);
    return std::holds_alternative<Pimpl::RequestingToken> (pimpl->phase)
           || std::holds_alternative<Pimpl::RefreshingToken> (pimpl->phase);
}

// True means that the redirect answered a pending authorisation, even one that ended in failure;
// false means it was ignored and changed nothing.
bool OauthWorkflow::handleBrowserCallback (const CurlUrl& redirect)
{
    std::unique_lock lock (pimpl->mutex);
    if (std::holds_alternative<Pimpl::LoggedIn> (pimpl->phase))
    {
        getCloudLogger().warn ("Oauth: Received outdated state from browser.");
        return false;
    }
    auto action = pimpl->evaluateCallback (redirect);
    if (! action)
        return false;
    const auto* fail = std::get_if<Pimpl::Fail> (&*action);
    // The refresh under way may still succeed, so a failed browser attempt is logged without
    // replacing its phase.
    if (fail != nullptr && std::holds_alternative<Pimpl::RefreshingToken> (pimpl->phase))
        getCloudLogger().error ("Oauth: Failed ({}): {}", outcomeName (fail->outcome), fail->description);
    else
        pimpl->dispatch (std::move (*action));
    pimpl->carryOutEffects (lock);
    return true;
}

void OauthWorkflow::handleLogoutCallback()
{
    std::unique_lock lock (pimpl->mutex);
    if (! pimpl->signOutPageOpened)
    {
        getCloudLogger().warn ("Oauth: Ignored a sign-out redirect that this run did not ask for");
        return;
    }
    // The flag stays set here, so a sign-out redirect arriving after the token request has ended
    // still counts.
    if (std::holds_alternative<Pimpl::RequestingToken> (pimpl->phase)
        || std::holds_alternative<Pimpl::RefreshingToken> (pimpl->phase))
        return;

    pimpl->signOutPageOpened = false;
    if (std::holds_alternative<Pimpl::Error> (pimpl->phase))
        pimpl->dispatch (Pimpl::Logout {});
    else if (const auto* loggedIn = std::get_if<Pimpl::LoggedIn> (&pimpl->phase))
        pimpl->dispatch (pimpl->revokeTokens (loggedIn->tokens.accessToken));
    else
        pimpl->dispatch (pimpl->revokeTokens ({}));
    pimpl->carryOutEffects (lock);
}

// Called with the workflow's mutex held. Arming a timer again replaces its due time. The delay
// must fit an int, which refreshDelayMilliseconds ensures by its cap.
void OauthWorkflow::armTimer (int timerId, std::int64_t milliseconds)
{
    const std::scoped_lock lock (timerMutex);
    const auto due = clock.nowMilliseconds() + milliseconds;
    (timerId == retryTimer ? retryDue : refreshDue) = due;
    (timerId == retryTimer ? retryArmed : refreshArmed) = true;
    if (! manualTimers)
        startTimer (timerId, static_cast<int> (milliseconds));
}

void OauthWorkflow::timerCallback (int timerId)
{
    {
        const std::scoped_lock lock (timerMutex);
        // JUCE timers repeat until stopped, and each arming is meant to fire once.
        stopTimer (timerId);
        auto& armed = timerId == retryTimer ? retryArmed : refreshArmed;
        if (! armed)
            return;
        armed = false;
    }
    // Called after timerMutex is released: the work takes the workflow's mutex, and armTimer takes
    // the two in the opposite order, so holding it here could deadlock.
    runTimerWork (timerId);
}

void OauthWorkflow::checkTimers (const double& seconds)
{
    for (const auto timerId : { retryTimer, refreshTimer })
    {
        {
            const std::scoped_lock lock (timerMutex);
            if (! manualTimers)
            {
                // Stops the real timers but keeps their due times and armed flags, so a wait
                // already begun carries over to manual checking.
                manualTimers = true;
                stopTimer (retryTimer);
                stopTimer (refreshTimer);
            }
            auto& armed = timerId == retryTimer ? retryArmed : refreshArmed;
            const auto due = timerId == retryTimer ? retryDue : refreshDue;
            const auto remainingSeconds = static_cast<double> (due - clock.nowMilliseconds()) / 1000.0;
            // The comparison is strict: a retry due in 10 s does not fire for 10.0 but does for
            // 10.5. An overdue timer has a negative remainder and fires even for 0.
            if (! armed || ! (seconds > remainingSeconds))
                continue;
            armed = false;
        }
        runTimerWork (timerId);
    }
}

// Negative once the refresh is overdue but has not fired.
std::optional<double> OauthWorkflow::getSecondsUntilRefresh()
{
    const std::scoped_lock lock (timerMutex);
    if (! refreshArmed)
        return std::nullopt;
    return static_cast<double> (refreshDue - clock.nowMilliseconds()) / 1000.0;
}

void OauthWorkflow::runTimerWork (int timerId)
{
    if (timerId == retryTimer)
    {
        loginSilently();
        return;
    }
    std::unique_lock lock (pimpl->mutex);
    // Signing out does not disarm the refresh timer, so one that fires late must find the phase
    // LoggedIn before it sends anything.
    if (std::holds_alternative<Pimpl::LoggedIn> (pimpl->phase))
        pimpl->dispatch (pimpl->beginRefresh (false));
    pimpl->carryOutEffects (lock);
}
} // namespace tolvin
