#pragma once

#include "net/login_service.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tolvin::test
{
/** A sign-in workflow that only notifies, when and from where the test says. */
class NotifyingOauth : public OauthInterface
{
public:
    void login() override {}
    void loginSilently() override {}
    void logoutInteractive() override {}
    void logoutSilently() override {}
    bool isLoggedIn() override { return false; }
    bool isBusy() override { return false; }
    void checkTimers (const double&) override {}

    /** Notifies on the calling thread, as the workflow does. */
    void fire (Event event, Outcome outcome = Outcome::NoError) { notify (event, outcome); }
};

/** A notification as "Event" or, for Failed, "Failed Outcome". */
std::string describe (OauthInterface::Notification notification);

/** Keeps what it hears, as described, and whether each came on the message thread. */
class RecordingLoginListener : public LoginService::Listener
{
public:
    void loginStateChanged (OauthInterface::Notification notification) override;

    std::vector<std::string> heard;
    std::vector<bool> onMessageThread;
};

/** The account record the tests' web API answers with. */
inline constexpr const char* whoamiBody =
    R"({"id":"6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f","email":"ana@example.com","email_verified":true})";
} // namespace tolvin::test
