#pragma once

namespace tolvin
{
/** Whether a program's command line asks for its usage: one of the arguments
    after the program's name is "--help" or "-h". Every program then prints its
    usage on standard output and exits with 0. */
bool asksForHelp (int argc, const char* const* argv);
} // namespace tolvin
