#pragma once

#include <span>
#include <string_view>

namespace tolvin::vesk_cli
{
/** Exit codes of every subcommand. */
enum ExitCode : int
{
    success = 0,
    failure = 1,
    wrongArguments = 2
};

/** One word of the command line and what it runs. */
struct Subcommand
{
    std::string_view name;
    /** The argument words as the usage text shows them, "" for none. */
    std::string_view argumentNames;
    /** How many words follow the name. */
    std::size_t argumentCount;
    /** Runs the subcommand with its words (argumentCount, or more when
        moreArguments is set); returns the exit code. */
    int (*run) (std::span<const std::string_view> arguments);
    /** Whether further words may follow the argumentCount ones. */
    bool moreArguments = false;
};
} // namespace tolvin::vesk_cli
