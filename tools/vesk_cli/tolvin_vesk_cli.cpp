// tolvin-vesk-cli: the product manager's native side from outside, one
// subcommand a job (the table below). The web settings' environment variables
// (TOLVIN_API_BASE ...) choose the services, the TOLVIN_* folder variables the
// folders, TOLVIN_TRUST_DIR (in an unprivileged run) the trust folder of
// verify and helper-run, TOLVIN_HELPER_LAUNCH how helper-run starts the
// helper. --help (or -h) first prints the usage on standard output.
// Exit codes: 0 success, 1 failure, 2 wrong arguments.
#include "foundation/help_request.h"
#include "tools/vesk_cli/helper_run_command.h"
#include "tools/vesk_cli/install_command.h"
#include "tools/vesk_cli/preferences_command.h"
#include "tools/vesk_cli/product_list_commands.h"
#include "tools/vesk_cli/product_source_commands.h"
#include "tools/vesk_cli/self_update_command.h"
#include "tools/vesk_cli/subcommand.h"
#include "tools/vesk_cli/submit_logs_command.h"
#include "tools/vesk_cli/tree_command.h"
#include "tools/vesk_cli/uninstall_command.h"
#include "tools/vesk_cli/verify_command.h"

#include <algorithm>
#include <iostream>
#include <vector>

namespace
{
using tolvin::vesk_cli::Subcommand;

constexpr Subcommand subcommands[] = {
    { "owned", "", 0, tolvin::vesk_cli::printOwnedProducts },
    { "discover", "", 0, tolvin::vesk_cli::printDiscover },
    { "prefs", "BUNDLE", 1, tolvin::vesk_cli::printProductPreferences },
    { "verify", "FILE", 1, tolvin::vesk_cli::printSignatureCheck },
    { "helper-run", "PROGRAM [ARGUMENT...]", 1, tolvin::vesk_cli::runProgramThroughHelper, true },
    { "install", "BUNDLE", 1, tolvin::vesk_cli::installProduct },
    { "uninstall", "BUNDLE", 1, tolvin::vesk_cli::uninstallProduct },
    { "library", "", 0, tolvin::vesk_cli::printLibrary },
    { "library", "--install BUNDLE", 2, tolvin::vesk_cli::printLibrary },
    { "tree", "", 0, tolvin::vesk_cli::printVeskTree },
    { "tree", "--call productAction BUNDLE", 3, tolvin::vesk_cli::printVeskTree },
    { "self-update", "[--install] [--self-update-version WORD] [--always-self-update]", 0,
      tolvin::vesk_cli::checkSelfUpdate, true },
    { "submit-logs", "", 0, tolvin::vesk_cli::submitLogs },
};

void printUsage (std::ostream& out)
{
    out << "usage:\n";
    for (const auto& subcommand : subcommands)
        out << "  tolvin-vesk-cli " << subcommand.name << (subcommand.argumentNames.empty() ? "" : " ")
            << subcommand.argumentNames << "\n";
}

int usage()
{
    printUsage (std::cerr);
    return tolvin::vesk_cli::wrongArguments;
}
} // namespace

int main (int argc, char** argv)
{
    // Only the first word: helper-run hands the words after its program on as they are.
    if (tolvin::asksForHelp (std::min (argc, 2), argv))
    {
        printUsage (std::cout);
        return tolvin::vesk_cli::success;
    }
    const std::vector<std::string_view> words (argv + std::min (argc, 1), argv + argc);
    for (const auto& subcommand : subcommands)
        if (! words.empty() && words.front() == subcommand.name
            && (words.size() == subcommand.argumentCount + 1
                || (subcommand.moreArguments && words.size() > subcommand.argumentCount + 1)))
            return subcommand.run (std::span (words).subspan (1));
    return usage();
}
