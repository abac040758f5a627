#pragma once

#include <span>
#include <string_view>

namespace tolvin::vesk_cli
{
/** Prints the signed-in user's products, one a line: id, name, version, tier,
    platforms and the bytes of its artifacts, separated by tabs. */
int printOwnedProducts (std::span<const std::string_view> arguments);
} // namespace tolvin::vesk_cli
