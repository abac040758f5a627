#pragma once

#include "foundation/code_signature.h"
#include "foundation/helper_rpc_protocol.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvin
{
/** How programs are run. */
struct ProgramRunSettings
{
    /** What a program's signature is checked against. */
    CodeSignatureTrust trust;
    /** A test hook, empty in normal use: after opening the program the run
        writes "opened" into this folder and waits until "resume" appears there. */
    juce::File pauseFolder;
    /** How long a program is waited for; one still running then is left running. */
    std::chrono::milliseconds timeLimit { std::chrono::hours (24) };
};

/** Runs the program at the absolute path with the arguments and waits for it,
    running only bytes that were verified: the file is opened once without
    following links, copied with its signature into a private folder of the
    helper's own, verified there, and that copy is started with the argument
    vector (the path first), standard input and output on /dev/null, no
    descriptor above 2 and only PATH in its environment, then waited for
    through a pidfd. A program ended by signal s counts as exit code 128 + s.
    Returns a programRunResult code; verification failures are logged on
    "general". Any thread; several runs may go on at once. */
std::int32_t runVerifiedProgram (const std::string& path, const std::vector<std::string>& arguments,
                                 const ProgramRunSettings& settings);
} // namespace tolvin
