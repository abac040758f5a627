#pragma once

#include "app/cloud_records.h"
#include "net/http_context.h"

#include <optional>
#include <string_view>

namespace tolvin::vesk_cli
{
/** The library's product of the bundle identifier, fetched with the owned
    list; without one, says why on standard error (the list's error name, or
    "no owned product BUNDLE") and gives nothing. */
std::optional<cloud::ProductOwned> findOwnedProduct (HttpContext& http, std::string_view bundleId);
} // namespace tolvin::vesk_cli
