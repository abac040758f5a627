#pragma once

#include <span>
#include <string_view>

namespace tolvin::vesk_cli
{
/** Refreshes the product manager's library and prints each entry as its
    listeners see it; with "--install BUNDLE" then installs or updates that
    product through the library and prints the entry at every change until
    its job has ended. */
int printLibrary (std::span<const std::string_view> arguments);

/** Refreshes the library, then the discover list, and prints each offer the
    user does not own as the discover list's listeners see it. */
int printDiscover (std::span<const std::string_view> arguments);
} // namespace tolvin::vesk_cli
