#pragma once

#include <span>
#include <string_view>

namespace tolvin::vesk_cli
{
/** Submits the per-user logs folder as the settings page's button does, signed in
    with the stored token (or not, when there is none), and prints the success
    text or, with exit code 1, the error text the page would show. */
int submitLogs (std::span<const std::string_view> arguments);
} // namespace tolvin::vesk_cli
