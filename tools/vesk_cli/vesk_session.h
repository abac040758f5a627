#pragma once

#include "app/vesk_services.h"
#include "net/login_service.h"
#include "scripting/project_info.h"

#include <juce_events/juce_events.h>

#include <optional>
#include <string>

namespace tolvin::vesk_cli
{
/** The product manager's identity, as its configuration gives it, with its
    full version: what the commands that run Lua hand the runtime. */
ProjectInfo productInfo();

/** The worker threads of a command's run: a job and the hashing of its downloads. */
inline constexpr int poolThreads = 2;

/** The product's temporary folder, as the program's own. */
juce::File productTemporaryFolder();

/** What a command runs on: JUCE's message machinery and the product
    manager's services made as the program makes them, with an HTTP context,
    sign-in workflow and worker pool of their own.
    Message thread only. Not copyable. */
class VeskSession : private LoginService::Listener
{
public:
    /** The services keep their files in the temporary folder. */
    explicit VeskSession (juce::File temporaryFolder = productTemporaryFolder());
    ~VeskSession() override;

    /** Signs in silently with the token `tolvin-net signin` stored and runs the
        message loop until the login service tells how that went. Returns
        nothing once signed in, else why not ("not signed in", "sign-in
        failed: NetworkError" ...); requests then go without a bearer token. */
    std::optional<std::string> signIn();
    /** Signs in, saying on standard error why when that failed; whether it succeeded. */
    bool signInSayingWhyNot();

private:
    void loginStateChanged (OauthInterface::Notification notification) override;

    const juce::ScopedJuceInitialiser_GUI juce;
    /** The first notification that ends a sign-in, while signIn waits for one. */
    std::optional<OauthInterface::Notification> outcome;

public:
    VeskServices services;

    JUCE_DECLARE_NON_COPYABLE (VeskSession)
};
} // namespace tolvin::vesk_cli
