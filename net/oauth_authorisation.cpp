// The browser half of the sign-in: the authorisation request with its PKCE
// challenge, the record of the pending authorisations, the redirect back to
// the program, and the sign-out page.
#include "foundation/logging.h"
#include "net/oauth_workflow_pimpl.h"
#include "net/pkce.h"
#include "net/web_services.h"
#include "net/web_settings.h"

namespace tolvin
{
namespace
{
    constexpr const char* redirectUri = "app.tolvin://oidc/cb";
} // namespace

OauthWorkflow::Pimpl::Action OauthWorkflow::Pimpl::beginAuthorisation()
{
    const auto verifier = makePkceText();
    const auto state = makePkceText();
    const auto challenge = verifier ? makeCodeChallenge (*verifier) : std::nullopt;
    if (! state || ! challenge)
        return Fail { Outcome::FailedToLaunchBrowser, "no random state or challenge" };

    const auto clientId = getWebSettings().clientId;
    auto url = makeAccountsUrl (accountsPath::authorisation);
    for (const auto& [name, value] : { std::pair<const char*, std::string> { "state", *state },
                                       { "code_challenge", *challenge },
                                       { "grant_type", "authorization_code" },
                                       { "scope", "openid user offline_access" },
                                       { "client_id", clientId },
                                       { "audience", clientId },
                                       { "response_type", "code" },
                                       { "redirect_uri", redirectUri },
                                       { "prompt", "consent" },
                                       { "code_challenge_method", "S256" } })
        url.appendQuery (name, value);

    // The query carries the state and the challenge: the log shows the address without it.
    getCloudLogger().trace ("Oauth: opening {} with system browser", url.toLoggableString());
    return OpenBrowser { url.toString(), *state, *verifier };
}

void OauthWorkflow::Pimpl::handleOpenBrowser (const OpenBrowser& action)
{
    if (! openUrl (action.url.c_str()))
    {
        getCloudLogger().critical ("Oauth: Could not open external browser");
        dispatch (Fail { Outcome::FailedToLaunchBrowser, "failed to launch browser" });
        return;
    }
    pending.record (action.state, action.verifier);
    notify (Event::BrowserOpened, Outcome::NoError);
}

std::optional<OauthWorkflow::Pimpl::Action> OauthWorkflow::Pimpl::evaluateCallback (const CurlUrl& redirect)
{
    // Any web page can open the program's address: a redirect counts only when
    // it answers an authorisation this program opened, so a forged one can
    // neither poison nor clear the stored credential.
    const auto parameters = redirect.getQueryParameters();
    const auto state = parameters.find ("state");
    const auto verifier =
        state != parameters.end() ? pending.findVerifier (state->second) : std::optional<std::string>();
    if (! verifier)
    {
        getCloudLogger().warn ("Oauth: Ignored a browser redirect that answers no pending sign-in");
        return std::nullopt;
    }

    if (const auto error = parameters.find ("error"); error != parameters.end())
    {
        // "access_denied" is the account service's answer when the person
        // turned the sign-in down: no fault of the service's.
        const auto outcome = error->second == "access_denied" ? Outcome::Cancelled : outcomeFromError (error->second);
        const auto description = parameters.find ("error_description");
        return Fail { outcome, description != parameters.end() ? description->second : "unknown error" };
    }
    const auto code = parameters.find ("code");
    if (code == parameters.end())
        return Fail { Outcome::ServerError, "no code" };
    return RequestToken { makeCodeExchange (code->second, *verifier) };
}

OauthWorkflow::Pimpl::TokenRequest OauthWorkflow::Pimpl::makeCodeExchange (const std::string& code,
                                                                           const std::string& verifier)
{
    getCloudLogger().info ("Oauth: Got a code, requesting an access token");
    return { HttpRequest::Method::Post,
             makeAccountsUrl (accountsPath::token),
             { { "grant_type", "authorization_code" },
               { "client_id", getWebSettings().clientId },
               { "redirect_uri", redirectUri },
               { "code", code },
               { "code_verifier", verifier } } };
}

void OauthWorkflow::Pimpl::handleSignOutInBrowser (const SignOutInBrowser& action)
{
    auto url = makeAccountsUrl (accountsPath::sessionEnd);
    url.appendQuery ("id_token_hint", action.idToken);
    if (openUrl (url.toString().c_str()))
    {
        signOutPageOpened = true;
        getCloudLogger().info ("Oauth: Logout launched in browser");
        return;
    }
    getCloudLogger().error ("Oauth: Logout could not be launched in browser");
    dispatch (Logout {});
}
} // namespace tolvin
