/*
 * Looks for a help switch by comparing whole arguments, so "-hv" does not count.
 */
#include "foundation/help_request.h"

#include <string_view>

namespace tolvin
{
bool asksForHelp (int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i)
        if (const std::string_view argument (argv[i]); argument == "--help" || argument == "-h")
            return true;
    return false;
}
} // namespace tolvin
