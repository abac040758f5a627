/*
 * Turns one decoded request into its reply, running programs through runVerifiedProgram and ending
 * the helper through the callback it was given. The object holds no changing state, so concurrent
 * calls share only its const settings and callback.
 */
#include "helper/helper_rpc_interface.h"

#include "foundation/logging.h"

#include <cstring>

namespace tolvin
{
HelperRpcInterface::HelperRpcInterface (ProgramRunSettings settingsToUse, std::function<void()> shutdownHelper)
    : settings (std::move (settingsToUse)), shutdown (std::move (shutdownHelper))
{
}

HelperReply HelperRpcInterface::perform (const HelperRequest& request)
{
    HelperReply reply;
    switch (request.operation)
    {
        case HelperOperation::ping: break;
        case HelperOperation::getVersion:
            reply.versionData.assign (helperVersion, std::strlen (helperVersion) + 1);
            break;
        case HelperOperation::execute:
        {
            // This joined line is for the log only: /bin/a with the arguments b and "c d" reads
            // /bin/a b c d there, while the run below gets the arguments as separate strings.
            auto line = request.command;
            for (const auto& argument : request.arguments)
                line += " " + argument;

            getGeneralLogger().info ("Executing: {}", line);
            reply.executeResult = runVerifiedProgram (request.command, request.arguments, settings);
            getGeneralLogger().info ("Completed ({}): {}", reply.executeResult, line);
            break;
        }
        // Where the callback ends the process, control does not come back and no reply is built
        // for the caller.
        case HelperOperation::shutdown: shutdown(); break;
    }
    return reply;
}
} // namespace tolvin
