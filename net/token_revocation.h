#pragma once

#include "net/http_context.h"
#include "net/oauth_clock.h"

#include <cstdint>
#include <string>

namespace tolvin
{
/** One token revocation at the account service, fire-and-forget: a failure
    (a transfer failure or an error status) is tried again after delaySeconds,
    with the delay doubled each time, until no retries are left, and then
    logged once. Shares nothing with the sign-in but the HTTP context and the
    clock, which must outlive every retry. */
struct TokenRevocation
{
    /** The retries and the first delay of every revocation of a sign-out. */
    static constexpr std::int32_t retriesAtSignOut = 5;
    static constexpr std::int32_t firstDelaySeconds = 30;

    HttpContext* http;
    OauthClock* clock;
    std::string token;
    std::string hint; ///< "access_token" or "refresh_token"
    std::int32_t retriesLeft = retriesAtSignOut;
    std::int32_t delaySeconds = firstDelaySeconds;

    /** Sends one revocation request and returns at once. Any thread. */
    void launch() const;
};
} // namespace tolvin
