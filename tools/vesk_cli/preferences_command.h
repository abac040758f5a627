#pragma once

#include <span>
#include <string_view>

namespace tolvin::vesk_cli
{
/** Prints a product's common and user preference documents, one a line. */
int printProductPreferences (std::span<const std::string_view> arguments);
} // namespace tolvin::vesk_cli
