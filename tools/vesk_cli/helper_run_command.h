#pragma once

#include <span>
#include <string_view>

namespace tolvin::vesk_cli
{
/** Runs a program through the helper, which this program starts, and prints
    the helper status with the Execute result. */
int runProgramThroughHelper (std::span<const std::string_view> arguments);
} // namespace tolvin::vesk_cli
