/*
 * Finds one product in the signed-in user's owned list and opens its preferences, so that commands
 * naming a bundle identifier share one lookup and one way of reporting its failure.
 */
#include "tools/vesk_cli/owned_product.h"

#include "app/fetch_list.h"

#include <iostream>
#include <variant>
#include <vector>

namespace tolvin::vesk_cli
{
std::optional<cloud::ProductOwned> signInForOwnedProduct (VeskSession& session, std::string_view bundleId)
{
    session.signInSayingWhyNot();
    const auto list = cloud::fetchOwnedProducts (session.services.http);
    if (const auto* error = std::get_if<std::error_code> (&list))
    {
        std::cerr << "tolvin-vesk-cli: " << error->message() << "\n";
        return std::nullopt;
    }
    // The comparison is exact, case included, and the first match wins. It is returned as a copy,
    // because the list ends with this function.
    for (const auto& owned : std::get<std::vector<cloud::ProductOwned>> (list))
        if (owned.product.bundleId.toStdString() == bundleId)
            return owned;
    std::cerr << "tolvin-vesk-cli: no owned product " << bundleId << "\n";
    return std::nullopt;
}

ProductPreferences preferencesOf (const cloud::ProductOwned& owned)
{
    return ProductPreferences::open (owned.product.name, owned.product.company.name, owned.product.bundleId);
}
} // namespace tolvin::vesk_cli
