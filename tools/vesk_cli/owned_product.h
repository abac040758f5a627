#pragma once

#include "app/cloud_records.h"
#include "app/preferences.h"
#include "tools/vesk_cli/vesk_session.h"

#include <optional>
#include <string_view>

namespace tolvin::vesk_cli
{
/** Signs the session in silently and fetches the library's product of the
    bundle identifier with the owned list. Says on standard error why the
    sign-in failed (the list is asked for anyway) and, when there is no such
    product, why ("Api_AuthErr" ..., or "no owned product BUNDLE"). */
std::optional<cloud::ProductOwned> signInForOwnedProduct (VeskSession& session, std::string_view bundleId);

/** The product's preferences as the library opens them. */
ProductPreferences preferencesOf (const cloud::ProductOwned& owned);
} // namespace tolvin::vesk_cli
