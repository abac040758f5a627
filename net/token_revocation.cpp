/*
 * Posts a token to the account service's revocation path and carries the retry state in the object
 * itself. The reply's callback holds a copy, so the caller's object may go once launch returns;
 * each retry is a further copy.
 */
#include "net/token_revocation.h"

#include "foundation/logging.h"
#include "net/web_services.h"
#include "net/web_settings.h"

namespace tolvin
{
namespace
{
    constexpr std::int32_t revocationLowSpeedSeconds = 60;
} // namespace

void TokenRevocation::launch() const
{
    HttpRequest request (HttpRequest::Method::Post, makeAccountsUrl (accountsPath::tokenRevocation));
    request.formFields = { { "token", token },
                           { "token_type_hint", hint },
                           { "client_id", getWebSettings().clientId } };
    request.lowSpeedTime = revocationLowSpeedSeconds;

    http->send (std::move (request),
                [revocation = *this] (HttpReply reply)
                {
                    if (! reply.outcome())
                        return;
                    if (revocation.retriesLeft <= 0)
                    {
                        getCloudLogger().critical ("Oauth: Unable to revoke {}", revocation.hint);
                        return;
                    }
                    auto retry = revocation;
                    retry.retriesLeft -= 1;
                    retry.delaySeconds *= 2;
                    // The wait is the delay before doubling: with the defaults, retries follow
                    // after 30, 60, 120, 240 and 480 seconds, and the sixth failed request is
                    // logged.
                    revocation.clock->callAfterDelay (revocation.delaySeconds * 1000,
                                                      [retry = std::move (retry)] { retry.launch(); });
                });
}
} // namespace tolvin
