/*
 * Keeps the one notification callback behind a mutex that setCallback and notify share, and gives
 * outcomes their logged names.
 */
#include "net/oauth_interface.h"

#include <utility>

namespace tolvin
{
void OauthInterface::setCallback (Callback newCallback)
{
    const std::scoped_lock lock (callbackMutex);
    callback = std::move (newCallback);
}

void OauthInterface::notify (Event event, Outcome outcome)
{
    // Held through the call, so that setCallback on another thread waits and cannot destroy a
    // callback still running.
    const std::scoped_lock lock (callbackMutex);
    if (callback)
        callback ({ event, outcome });
}

std::string_view OauthInterface::outcomeName (Outcome outcome) noexcept
{
    // A value outside the enumerators, such as 10 from a cast, reaches the last return.
    switch (outcome)
    {
        case Outcome::NoError: return "NoError";
        case Outcome::TokenInaccessible: return "TokenInaccessible";
        case Outcome::TokenNotWritten: return "TokenNotWritten";
        case Outcome::NetworkError: return "NetworkError";
        case Outcome::ServerError: return "ServerError";
        case Outcome::FailedToLaunchBrowser: return "FailedToLaunchBrowser";
        case Outcome::AuthenticationFailed: return "AuthenticationFailed";
        case Outcome::StateMismatch: return "StateMismatch";
        case Outcome::BadApiUsage: return "BadApiUsage";
        case Outcome::Cancelled: return "Cancelled";
    }
    return "Unknown Error";
}
} // namespace tolvin
