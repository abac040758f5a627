#include "tools/vesk_cli/submit_logs_command.h"

#include "app/log_submitter.h"
#include "foundation/vesk_identifiers.h"
#include "foundation/worker_thread_pool.h"
#include "tools/vesk_cli/message_loop.h"
#include "tools/vesk_cli/signed_in_session.h"
#include "tools/vesk_cli/standard_error_log.h"
#include "tools/vesk_cli/subcommand.h"

#include <iostream>

namespace tolvin::vesk_cli
{
namespace
{
    /** The tool runs no Lua: the submitter is pressed through submit(). */
    struct NoLuaConnector : LuaCallbackConnector
    {
        void connect (LuaRuntime::LuaCallbackSource&, const DataTree&) override {}
    };
} // namespace

int submitLogs (std::span<const std::string_view>)
{
    sendWarningsToStandardError();
    SignedInSession session;
    const auto notSignedIn = session.signIn();
    if (notSignedIn)
        std::cerr << "tolvin-vesk-cli: " << *notSignedIn << "\n";

    WorkerThreadPool pool { 1 };
    // Made after the sign-in, whose outcome the session waited for itself, so
    // the submitter hears of it here.
    LoginService loginService { session.http(), session.oauth() };
    NoLuaConnector connector;
    DataTree node { "Info" };
    LogSubmitter submitter { session.http(), loginService, connector, node, pool };
    if (! notSignedIn)
        submitter.loginStateChanged ({ OauthInterface::Event::LoggedIn, OauthInterface::Outcome::NoError });

    submitter.submit();
    runMessagesUntil ([&] { return submitter.getStatus() != LogSubmitter::Status::submitting; });

    if (const auto error = node.getProperty (veskIds::errorMsg).toString(); error.isNotEmpty())
    {
        std::cout << error << std::endl;
        return failure;
    }
    std::cout << node.getProperty (veskIds::successMsg).toString() << std::endl;
    return success;
}
} // namespace tolvin::vesk_cli
