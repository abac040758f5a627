#pragma once

#include <span>
#include <string_view>

namespace tolvin::vesk_cli
{
/** Installs or updates the owned product of the bundle identifier (its first
    word) through the update job: prints "installing P% (DONE/TOTAL MB)" as the
    job gets on, then "completed", "cancelled" (after Ctrl-C, which pauses the
    downloads for the next run to resume) or the collected errors' names. On
    completion the preferences record the release's version and tier. */
int installProduct (std::span<const std::string_view> arguments);
} // namespace tolvin::vesk_cli
