#pragma once

#include "foundation/build_info.h"
#include "foundation/helper_rpc_protocol.h"
#include "helper/verified_program_run.h"

#include <functional>

namespace tolvin
{
/** The helper's program version, logged at start and answered by GetVersion. */
inline constexpr const char* helperVersion = build::fullVersion;

/** The operations of the helper's interface, for calls that admission let through. */
class HelperRpcInterface
{
public:
    /** shutdown ends the helper; in the program it does not return. */
    HelperRpcInterface (ProgramRunSettings settings, std::function<void()> shutdown);

    /** Performs the request and gives its reply: Ping does nothing, GetVersion
        answers the version's bytes with their NUL, Execute runs the program
        through runVerifiedProgram with its lines "Executing: ..." and
        "Completed (...): ...", Shutdown calls shutdown. Any thread, several at once. */
    HelperReply perform (const HelperRequest& request);

private:
    const ProgramRunSettings settings;
    const std::function<void()> shutdown;
};
} // namespace tolvin
