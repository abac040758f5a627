// The token endpoint of the sign-in: refresh and code-exchange requests, the
// evaluation of their replies, what arriving tokens do, and the revocations
// of a sign-out.
#include "foundation/logging.h"
#include "foundation/nesting_limited_json.h"
#include "net/oauth_workflow_pimpl.h"
#include "net/token_revocation.h"
#include "net/web_services.h"
#include "net/web_settings.h"

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolvin
{
namespace
{
    constexpr std::int32_t tokenLowSpeedSeconds = 60;
    /** The access token is refreshed this long before it expires. */
    constexpr double refreshLeadSeconds = 60.0;

    /** Thrown for a field of the wrong JSON type; ends the reply as malformed. */
    struct MistypedReply
    {
    };

    /** The text of a member, empty when absent; a member of another type is mistyped. */
    std::string textOf (const nlohmann::json& object, const char* name)
    {
        const auto member = object.find (name);
        if (member == object.end())
            return {};
        if (! member->is_string())
            throw MistypedReply();
        return member->get<std::string>();
    }

    double numberOf (const nlohmann::json& object, const char* name)
    {
        const auto member = object.find (name);
        if (member == object.end())
            return 0.0;
        if (! member->is_number())
            throw MistypedReply();
        return std::trunc (member->get<double>());
    }

    bool isJson (const std::string& contentType)
    {
        return contentType.starts_with ("application/json");
    }

    /** The refresh timer's delay for a token's lifetime, within what a timer can wait. */
    std::int64_t refreshDelayMilliseconds (double seconds)
    {
        const auto milliseconds = std::trunc (seconds * 1000.0);
        return static_cast<std::int64_t> (std::min (milliseconds, double (std::numeric_limits<int>::max())));
    }
} // namespace

OauthInterface::Outcome OauthWorkflow::Pimpl::outcomeFromError (const std::string& error)
{
    if (error == "invalid_request" || error == "invalid_scope" || error == "unsupported_grant_type")
        return Outcome::BadApiUsage;
    if (error == "invalid_grant" || error == "invalid_client" || error == "unauthorized_client"
        || error == "oops! something went wrong")
        return Outcome::AuthenticationFailed;
    return Outcome::ServerError;
}

OauthWorkflow::Pimpl::Action OauthWorkflow::Pimpl::beginRefresh (bool interactive)
{
    const auto stored = loadStoredToken();
    if (const auto* error = std::get_if<std::error_code> (&stored))
    {
        if (interactive)
            return beginAuthorisation();
        if (*error == Credential::ErrorCode::doesNotExistYet)
            return Logout {};
        // No keyring answered: nothing can be known to be stored, so this is no failure to report
        // at start; signing in again asks for the keyring and says so if it cannot save there.
        if (*error == Credential::ErrorCode::forbidden)
        {
            getCloudLogger().warn ("Oauth: The keyring could not be read; starting signed out");
            return Logout {};
        }
        if (*error == RefreshTokenErrorCode::poisoned)
            return Fail { Outcome::AuthenticationFailed, {} };
        return Fail { Outcome::TokenInaccessible, {} };
    }
    getCloudLogger().info ("Oauth: Refreshing access token");
    return RefreshToken { { HttpRequest::Method::Post,
                            makeAccountsUrl (accountsPath::token),
                            { { "grant_type", "refresh_token" },
                              { "client_id", getWebSettings().clientId },
                              { "refresh_token", std::get<std::string> (stored) } } },
                          interactive };
}

void OauthWorkflow::Pimpl::sendTokenRequest (const TokenRequest& request, bool interactive)
{
    HttpRequest httpRequest (request.method, request.url);
    for (const auto& [name, value] : request.fields)
        httpRequest.formFields.insert_or_assign (name, value);
    httpRequest.lowSpeedTime = tokenLowSpeedSeconds;
    http.send (std::move (httpRequest), [self = shared_from_this(), interactive] (HttpReply reply)
               { self->handleTokenReply (reply, interactive); });
}

void OauthWorkflow::Pimpl::handleTokenReply (const HttpReply& reply, bool interactive)
{
    std::unique_lock lock (mutex);
    if (! orphaned)
        dispatch (evaluateTokenReply (reply, interactive));
    else
    {
        // The workflow is gone: keep the new refresh token, so that the next
        // run can use it (the old one is spent), and touch nothing else.
        auto action = evaluateTokenReply (reply, false);
        if (auto* received = std::get_if<TokensReceived> (&action))
            effects.emplace_back (std::in_place_type<StoreChange>,
                                  StoreChange { StoreChange::Kind::saveToken, received->tokens.refreshToken });
    }
    carryOutEffects (lock);
}

OauthWorkflow::Pimpl::Action OauthWorkflow::Pimpl::restartInBrowser (Action failure)
{
    if (browserRestarts >= maxBrowserRestarts)
        return failure;
    ++browserRestarts;
    getCloudLogger().warn ("Oauth: Token invalid, restarting workflow with external browser");
    return beginAuthorisation();
}

OauthWorkflow::Pimpl::Action OauthWorkflow::Pimpl::evaluateTokenReply (const HttpReply& reply, bool interactive)
{
    try
    {
        const auto error = reply.outcome();
        if (error && error.category() == networkErrorCategory())
            return Fail { Outcome::NetworkError, error.message() };

        if (error)
        {
            if (isJson (reply.contentType))
            {
                const auto body = parseNestingLimitedJson (reply.body);
                if (body.is_discarded())
                    throw MistypedReply();
                if (! body.is_object())
                    return Fail { Outcome::ServerError, std::string ("not an object: ") + body.type_name() };
                const auto name = textOf (body, "error");
                const auto description =
                    body.contains ("error_description") ? textOf (body, "error_description") : name;
                Fail failure { outcomeFromError (name), description };
                if (interactive && name == "invalid_grant")
                    return restartInBrowser (std::move (failure));
                getCloudLogger().error ("Oauth: Failed: {}. error: '{}' error_description: '{}'", error.message(), name,
                                        description);
                return failure;
            }
            if (reply.status != 404)
                return Fail { Outcome::NetworkError, error.message() };
            getCloudLogger().warn ("Oauth: Got error response without body");
            Fail failure { Outcome::AuthenticationFailed, "http 404 (not found)" };
            return interactive ? restartInBrowser (std::move (failure)) : Action (std::move (failure));
        }

        if (! isJson (reply.contentType))
            return Fail { Outcome::ServerError, "not json" };
        const auto body = parseNestingLimitedJson (reply.body);
        if (body.is_discarded())
            throw MistypedReply();
        if (! body.is_object())
            return Fail { Outcome::ServerError, std::string ("not an object: ") + body.type_name() };

        Tokens tokens { textOf (body, "access_token"), textOf (body, "refresh_token"), textOf (body, "id_token"),
                        numberOf (body, "expires_in") };
        const auto type = textOf (body, "token_type");
        if (! tokens.accessToken.empty() && ! tokens.idToken.empty() && juce::String (type).equalsIgnoreCase ("bearer"))
        {
            if (tokens.refreshToken.empty())
                return Fail { Outcome::ServerError, "refresh token was empty" };
            return TokensReceived { std::move (tokens) };
        }
        return Fail { Outcome::ServerError, fmt::format ("access [{}] id [{}] type [{}]", ! tokens.accessToken.empty(),
                                                         ! tokens.idToken.empty(), type) };
    }
    catch (const MistypedReply&)
    {
        return Fail { Outcome::ServerError, "malformed token reply" };
    }
}

void OauthWorkflow::Pimpl::handleTokensReceived (Tokens tokens)
{
    // The phase changes at once; the refresh token is stored once the lock is
    // released, and only then does the sign-in complete (finishSignIn).
    setPhase (LoggedIn { tokens });
    effects.emplace_back (std::in_place_type<CompleteSignIn>, CompleteSignIn { std::move (tokens), phaseChanges });
}

void OauthWorkflow::Pimpl::finishSignIn (const CompleteSignIn& signIn, bool written)
{
    // A later change of the phase (a sign-out meanwhile) supersedes this
    // sign-in; a workflow that has gone keeps only the stored token.
    if (orphaned || signIn.phaseChange != phaseChanges)
        return;
    if (! written)
    {
        dispatch (Fail { Outcome::TokenNotWritten, "can't write token" });
        return;
    }
    const auto& tokens = signIn.tokens;
    http.setBearerToken (getWebSettings().apiBase, tokens.accessToken);
    pending.remove();
    browserRestarts = 0;

    const auto refreshIn = tokens.expiresIn - refreshLeadSeconds;
    if (refreshIn > 0.0)
    {
        owner->armTimer (refreshTimer, refreshDelayMilliseconds (refreshIn));
        getCloudLogger().info ("Oauth: Got access token, refreshing in {}s", refreshIn);
    }
    else
        getCloudLogger().info ("Oauth: Got access token, no refresh specified");
    notify (Event::LoggedIn, Outcome::NoError);
}

OauthWorkflow::Pimpl::Action OauthWorkflow::Pimpl::revokeTokens (const std::string& accessToken)
{
    if (accessToken.empty())
        getCloudLogger().info ("Oauth: Token empty at logout (access)");
    else
        TokenRevocation { &http, &clock, accessToken, "access_token" }.launch();

    const auto stored = loadStoredToken();
    if (const auto* refreshToken = std::get_if<std::string> (&stored))
    {
        if (refreshToken->empty())
            getCloudLogger().error ("Oauth: Token is empty at logout (refresh)");
        else
            TokenRevocation { &http, &clock, *refreshToken, "refresh_token" }.launch();
    }
    return Logout {};
}
} // namespace tolvin
