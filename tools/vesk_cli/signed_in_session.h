#pragma once

#include "net/credential_store.h"
#include "net/http_curl_context.h"
#include "net/oauth_workflow.h"

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace tolvin::vesk_cli
{
/** The program's HTTP context with the sign-in that `tolvin-net signin` left
    in the credential store: signing in silently gives the web API its bearer
    token. Not copyable. */
class SignedInSession
{
public:
    SignedInSession();
    ~SignedInSession();

    /** Signs in with the stored token and waits for the outcome. Returns
        nothing once signed in, else why not ("not signed in", "sign-in
        failed: NetworkError" ...); requests then go without a bearer token. */
    std::optional<std::string> signIn();

    HttpContext& http() noexcept { return curl; }
    /** The sign-in workflow, for a login service that follows it after signIn
        or takes over its notifications (signIn then no longer hears them). */
    OauthWorkflow& oauth() noexcept { return workflow; }

private:
    juce::ScopedJuceInitialiser_GUI juce;
    std::stop_source stop;
    HttpCurlContext curl;
    std::shared_ptr<CredentialStore> store = platformCredentialStore();

    /** The first notification that ends a sign-in; it may come on the HTTP thread. */
    std::mutex mutex;
    std::condition_variable ended;
    std::optional<OauthInterface::Notification> outcome;

    OauthWorkflow workflow;

    JUCE_DECLARE_NON_COPYABLE (SignedInSession)
};
} // namespace tolvin::vesk_cli
