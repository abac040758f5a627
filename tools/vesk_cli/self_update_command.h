#pragma once

#include <span>
#include <string_view>

namespace tolvin::vesk_cli
{
/** Checks the update site as the product manager's self-update does and
    prints "STATUS: DETAIL" ("updateAvailable: Tolvin Vesk can be updated to
    version 1.4.0.1", "upToDate: "); the other words ("--self-update-version
    WORD", "--always-self-update") are read as the program's command line.
    With "--install" an offer is then accepted through the Lua function
    performVeskUpdate, and every status the installation shows is printed
    until it ends. Exits with 1 for a failed installation, but not for the
    "Error during installation." that follows every installer run that returns
    (the real program is closed by its installer first). */
int checkSelfUpdate (std::span<const std::string_view> arguments);
} // namespace tolvin::vesk_cli
