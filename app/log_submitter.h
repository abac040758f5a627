#pragma once

#include "foundation/data_tree.h"
#include "foundation/worker.h"
#include "net/http_context.h"
#include "net/login_service.h"
#include "net/oauth_clock.h"
#include "scripting/lua_callback_connector.h"

#include <cstdint>
#include <memory>

namespace tolvin
{
/** The controller of app.vesk.settings.submitLogs: the Lua function "submit"
    asks the web API for an upload address, packs the per-user "logs" folder
    into a ZIP archive on the worker pool and puts the archive there, showing
    what happens in the node's text properties errorMsg and successMsg.

    A submission in flight holds the controller's state, so it finishes, and
    writes the node, after the controller has gone. Neither the upload address,
    the API's reply nor the archive is ever logged. Message thread only. */
class LogSubmitter : public LuaRuntime::LuaCallbackSource, public LoginService::Listener
{
public:
    /** Where the controller stands; the values are those the state table names. */
    enum class Status : std::int32_t
    {
        signedOut = 0,
        ready = 1,
        submitting = 2,
        failed = 3,
        succeeded = 4
    };

    /** A successful upload is followed by a rate-limit window of this length. */
    static constexpr std::int64_t rateLimitMilliseconds = 60'000;
    /** The rate-limit text and the success text are cleared this long after they appeared. */
    static constexpr int resetDelayMilliseconds = 5000;
    /** The most bytes of log files packed; a folder holding more is not submitted. */
    static constexpr std::int64_t maximumLogBytes = 64 * 1024 * 1024;

    /** Borrows the context, the login service, the pool that packs the archive
        and the clock (time and delayed resets), which must outlive every
        submission; connects to the node's Lua object, gives it "submit" and
        listens to the login service. */
    LogSubmitter (HttpContext& http, LoginService& loginService, LuaCallbackConnector& connector, const DataTree& node,
                  Worker& packingPool, OauthClock& clock = getSystemOauthClock());
    /** Stops listening; a submission in flight carries on without the controller. */
    ~LogSubmitter() override;

    /** What "submit" does: starts a submission when one may start, else writes why not. */
    void submit();

    /** Ready for LoggedIn, signed out for any other event, even during a submission;
        the properties stay as they are. */
    void loginStateChanged (OauthInterface::Notification notification) override;

    /** The current status. */
    Status getStatus() const noexcept;

    struct State;

private:
    HttpContext& http;
    LoginService& loginService;
    Worker& packingPool;
    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (LogSubmitter)
};
} // namespace tolvin
