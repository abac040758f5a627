#pragma once

#include "foundation/unique_function.h"

#include <cstdint>
#include <mutex>
#include <string_view>

namespace tolvin
{
/** What the rest of the program sees of the sign-in: the operations that drive
    it and the notifications it sends back. Not copyable. */
class OauthInterface
{
public:
    /** What has just happened. */
    enum class Event : std::int32_t
    {
        RefreshStarted = 0, ///< a refresh-token request was sent
        BrowserOpened = 1,  ///< the authorisation page was opened in the browser
        TokenRequested = 2, ///< an authorisation-code exchange was sent
        LoggedIn = 3,       ///< tokens were received and stored
        LoggedOut = 4,      ///< the sign-in became (or was first reported as) signed out
        Failed = 5          ///< the sign-in failed; the outcome says why
    };

    /** Why a sign-in failed; NoError for every event but Failed. */
    enum class Outcome : std::int32_t
    {
        NoError = 0,
        TokenInaccessible = 1,
        TokenNotWritten = 2,
        NetworkError = 3,
        ServerError = 4,
        FailedToLaunchBrowser = 5,
        AuthenticationFailed = 6,
        StateMismatch = 7,
        BadApiUsage = 8,
        Cancelled = 9 ///< the user turned the sign-in down in the browser
    };

    struct Notification
    {
        Event event;
        Outcome outcome;
    };

    /** Called with each notification once the change it reports is made and
        the workflow's lock released, one at a time and in the order of the
        changes: on the thread that made the change, or on the one carrying
        out the workflow's earlier effects then (the message thread or the
        HTTP thread). It runs under the callback's own mutex, so it must not
        replace the callback. */
    using Callback = UniqueFunction<void (Notification)>;

    OauthInterface() = default;
    OauthInterface (const OauthInterface&) = delete;
    OauthInterface& operator= (const OauthInterface&) = delete;
    virtual ~OauthInterface() = default;

    /** Signs in: with the stored token if there is one, else in the browser. */
    virtual void login() = 0;
    /** Signs in with the stored token only, never opening the browser. */
    virtual void loginSilently() = 0;
    /** Signs out through the account service's sign-out page in the browser. */
    virtual void logoutInteractive() = 0;
    /** Signs out at once, revoking the tokens without the browser. */
    virtual void logoutSilently() = 0;
    virtual bool isLoggedIn() = 0;
    /** True while a token request is outstanding. */
    virtual bool isBusy() = 0;
    /** Fires the timers due within the given number of seconds; from the first
        call on, only these calls fire them. Message thread. */
    virtual void checkTimers (const double& seconds) = 0;

    /** Replaces the notification callback (the old one is destroyed). */
    void setCallback (Callback newCallback);

    /** The outcome's name as logged ("Unknown Error" for a value without one). */
    static std::string_view outcomeName (Outcome outcome) noexcept;

protected:
    /** Calls the callback, if any, on the calling thread under the callback's mutex. */
    void notify (Event event, Outcome outcome);

private:
    std::mutex callbackMutex;
    Callback callback; ///< guarded by callbackMutex
};
} // namespace tolvin
