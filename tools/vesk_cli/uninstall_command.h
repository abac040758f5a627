#pragma once

#include <span>
#include <string_view>

namespace tolvin::vesk_cli
{
/** Uninstalls the signed-in user's product of the bundle identifier through
    the helper, printing "uninstalling 33.3% (1/3)" lines (items done of all)
    and last the result: "completed" (exit 0), or "cancelled" or the errors'
    names (exit 1). A completed uninstall clears the recorded version and tier. */
int uninstallProduct (std::span<const std::string_view> arguments);
} // namespace tolvin::vesk_cli
