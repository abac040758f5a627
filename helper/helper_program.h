#pragma once

namespace tolvin
{
/** The helper program: sets up its log, reads the caller ID (its one
    parameter; more are ignored), checks, when it runs as root, that its layout
    belongs to root, listens on the caller's socket and serves calls until
    Shutdown ends the process with 0 or the admitted client's loss with 1.
    Returns 1 for a missing or invalid caller ID or a layout it cannot trust,
    else the errno of a set-up step that failed. */
int runHelperProgram (int argc, char* argv[]);

/** The environment variable naming the folder of the test pause after a
    program is opened (see ProgramRunSettings); honoured only when the helper
    runs unprivileged. */
inline constexpr const char* helperTestPauseVariable = "TOLVIN_HELPER_TEST_PAUSE_DIR";
} // namespace tolvin
