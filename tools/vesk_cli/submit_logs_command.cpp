/*
 * Submits the logs through the same submitter the settings page uses, with a bare node in place of
 * the page. A failed sign-in is reported but does not stop the run. submit() returns no result:
 * the message loop runs until the status leaves submitting, and the texts on the node are read
 * after that.
 */
#include "tools/vesk_cli/submit_logs_command.h"

#include "app/log_submitter.h"
#include "foundation/vesk_identifiers.h"
#include "tools/vesk_cli/message_loop.h"
#include "tools/vesk_cli/standard_error_log.h"
#include "tools/vesk_cli/subcommand.h"
#include "tools/vesk_cli/vesk_session.h"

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
    VeskSession session;
    session.signInSayingWhyNot();

    // The submitter starts from the sign-in state the login service reached.
    auto& services = session.services;
    NoLuaConnector connector;
    DataTree node { "Info" };
    LogSubmitter submitter { services.http, services.loginService, connector, node, services.pool };

    submitter.submit();
    runMessagesUntil ([&] { return submitter.getStatus() != LogSubmitter::Status::submitting; });

    // The error text alone decides the exit code: if it is empty the run counts as a success, and
    // successMsg is printed without a test of its own.
    if (const auto error = node.getProperty (veskIds::errorMsg).toString(); error.isNotEmpty())
    {
        std::cout << error << std::endl;
        return failure;
    }
    std::cout << node.getProperty (veskIds::successMsg).toString() << std::endl;
    return success;
}
} // namespace tolvin::vesk_cli
