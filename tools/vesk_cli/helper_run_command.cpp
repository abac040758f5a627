#include "tools/vesk_cli/helper_run_command.h"

#include "app/helper_client.h"
#include "foundation/helper_rpc_protocol.h"
#include "tools/vesk_cli/standard_error_log.h"
#include "tools/vesk_cli/subcommand.h"

#include <iostream>

namespace tolvin::vesk_cli
{
namespace
{
    juce::String textOf (std::string_view word)
    {
        return juce::String::fromUTF8 (word.data(), static_cast<int> (word.size()));
    }
} // namespace

// "status N", followed by "(exit code C)" when the program ran to its end, or
// by "(helper result R)" when the helper refused or could not run it. The
// helper shuts down when this program exits.
int runProgramThroughHelper (std::span<const std::string_view> arguments)
{
    sendWarningsToStandardError();

    const auto program = juce::File::getCurrentWorkingDirectory().getChildFile (textOf (arguments[0]));
    juce::StringArray programArguments;
    for (const auto word : arguments.subspan (1))
        programArguments.add (textOf (word));

    const auto result = getHelperClient().run (program.getFullPathName(), programArguments);
    std::cout << "status " << result.status;
    if (const auto executeResult = result.executeResult)
    {
        if (*executeResult == 0 || *executeResult >= programRunResult::exitCodeOffset)
            std::cout << " (exit code " << (*executeResult == 0 ? 0 : *executeResult - programRunResult::exitCodeOffset)
                      << ")";
        else
            std::cout << " (helper result " << *executeResult << ")";
    }
    std::cout << std::endl;
    return result.status == helperOk ? success : failure;
}
} // namespace tolvin::vesk_cli
