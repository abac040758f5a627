#pragma once

#include "net/credential_store.h"
#include "net/oauth_workflow.h"
#include "net/pending_authorisations.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tolvin
{
/** The workflow's state and actions, shared with the token replies in flight,
    so that it may outlive the workflow. Everything below the mutex is guarded
    by it; the owner pointer is used only while `orphaned` is false.

    The mutex is held only while the state changes, never while the credential
    store (a keyring round trip that can take seconds) is written or a listener
    is told: what an operation leaves to do is queued as effects, which one
    thread at a time carries out after the lock is released, in the order the
    state changed. */
class OauthWorkflow::Pimpl : public std::enable_shared_from_this<Pimpl>
{
public:
    /** A request to the token endpoint: always a POST of form fields. */
    struct TokenRequest
    {
        HttpRequest::Method method = HttpRequest::Method::Post;
        CurlUrl url;
        std::vector<std::pair<std::string, std::string>> fields;
    };

    struct Tokens
    {
        std::string accessToken;
        std::string refreshToken;
        std::string idToken;
        double expiresIn = 0.0; ///< seconds
    };

    struct LoggedOut
    {
    };
    struct LoggedIn
    {
        Tokens tokens;
    };
    struct RequestingToken
    {
        TokenRequest request;
    };
    struct RefreshingToken
    {
        TokenRequest request;
        bool interactive;
    };
    struct Error
    {
        Outcome outcome;
        std::string description;
    };
    using Phase = std::variant<LoggedOut, LoggedIn, RequestingToken, RefreshingToken, Error>;

    struct Logout
    {
    };
    struct TokensReceived
    {
        Tokens tokens;
    };
    struct RequestToken
    {
        TokenRequest request;
    };
    struct RefreshToken
    {
        TokenRequest request;
        bool interactive;
    };
    struct Fail
    {
        Outcome outcome;
        std::string description;
    };
    struct OpenBrowser
    {
        std::string url;
        std::string state;
        std::string verifier;
    };
    struct SignOutInBrowser
    {
        std::string accessToken;
        std::string idToken;
    };
    using Action =
        std::variant<Logout, TokensReceived, RequestToken, RefreshToken, Fail, OpenBrowser, SignOutInBrowser>;

    /** A change of the stored credential. */
    struct StoreChange
    {
        enum class Kind
        {
            saveToken, ///< text is the refresh token
            poison,    ///< text is the reason
            clear
        };
        Kind kind;
        std::string text;
    };
    /** The refresh token of a sign-in to store; once it is, the sign-in
        completes, or fails with TokenNotWritten, if the phase is still the one
        the tokens made (`phaseChange`). */
    struct CompleteSignIn
    {
        Tokens tokens;
        std::uint64_t phaseChange;
    };
    struct Notify
    {
        Event event;
        Outcome outcome;
    };
    using Effect = std::variant<StoreChange, CompleteSignIn, Notify>;

    /** An interactive request answered invalid_grant opens the browser again at
        most this many times in a row; the next such answer fails. */
    static constexpr int maxBrowserRestarts = 2;

    Pimpl (OauthWorkflow& workflow, HttpContext& httpContext, CredentialStore& credentialStore, juce::File pendingFile,
           UrlOpener urlOpener, OauthClock& oauthClock);

    /** The phase's name as logged. */
    static const char* phaseName (const Phase& phase) noexcept;
    /** The outcome of an OAuth error name. */
    static Outcome outcomeFromError (const std::string& error);

    // Everything below runs under the mutex.

    /** Carries out the queued effects, releasing the lock while each runs,
        unless another thread is doing so (it then carries out these too). */
    void carryOutEffects (std::unique_lock<std::mutex>& lock);
    /** The refresh token as it will be once the queued store changes are made. */
    CredentialOrError loadStoredToken();
    void setPhase (Phase next);

    void dispatch (Action action);
    void handleLogout();
    void handleTokensReceived (Tokens tokens);
    void handleFail (Outcome outcome, std::string description);
    void handleOpenBrowser (const OpenBrowser& action);
    void handleSignOutInBrowser (const SignOutInBrowser& action);

    Action beginAuthorisation();
    /** The action of a redirect, or none when it matches no pending authorisation (logged). */
    std::optional<Action> evaluateCallback (const CurlUrl& redirect);
    TokenRequest makeCodeExchange (const std::string& code, const std::string& verifier);

    Action beginRefresh (bool interactive);
    void sendTokenRequest (const TokenRequest& request, bool interactive);
    /** What a token reply leads to; for a mistyped or unparsable reply a ServerError. */
    Action evaluateTokenReply (const HttpReply& reply, bool interactive);
    void handleTokenReply (const HttpReply& reply, bool interactive);

    /** Starts the revocations of a sign-out and returns the Logout that follows. */
    Action revokeTokens (const std::string& accessToken);

    /** Queues the notification; listeners hear it once the lock is released. */
    void notify (Event event, Outcome outcome)
    {
        effects.emplace_back (std::in_place_type<Notify>, Notify { event, outcome });
    }

    HttpContext& http;
    CredentialStore& credentials;
    OauthClock& clock;
    UrlOpener openUrl;

    std::mutex mutex;
    OauthWorkflow* owner;
    bool orphaned = false; ///< set by the workflow's destructor
    Phase phase;
    /** Counts the phase's changes, so that a store write finds whether its phase still stands. */
    std::uint64_t phaseChanges = 0;
    /** What the operations left to do, in order; the one carried out now stays first until done. */
    std::deque<Effect> effects;
    /** Set while a thread carries out the effects. */
    bool carryingOut = false;
    /** Signalled when the effects have all been carried out; the destructor waits for it. */
    std::condition_variable effectsDone;
    PendingAuthorisations pending;
    /** The first transition to LoggedOut is reported even when the phase already is LoggedOut. */
    bool loggedOutUnreported = true;
    /** Set when this run opened the sign-out page; only then may the logout redirect sign out. */
    bool signOutPageOpened = false;
    /** The browser authorisations opened in a row by rejected interactive requests. */
    int browserRestarts = 0;

private:
    Action restartInBrowser (Action failure);
    /** Runs one effect without the lock; for a sign-in's store write, whether it was written. */
    bool carryOut (const Effect& effect);
    /** After a sign-in's store write: completes the sign-in or fails, ahead of the later effects. */
    void finishSignIn (const CompleteSignIn& signIn, bool written);
};
} // namespace tolvin
