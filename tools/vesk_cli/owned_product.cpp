#include "tools/vesk_cli/owned_product.h"

#include "app/fetch_list.h"

#include <iostream>
#include <variant>
#include <vector>

namespace tolvin::vesk_cli
{
std::optional<cloud::ProductOwned> findOwnedProduct (HttpContext& http, std::string_view bundleId)
{
    const auto list = cloud::fetchOwnedProducts (http);
    if (const auto* error = std::get_if<std::error_code> (&list))
    {
        std::cerr << "tolvin-vesk-cli: " << error->message() << "\n";
        return std::nullopt;
    }
    for (const auto& owned : std::get<std::vector<cloud::ProductOwned>> (list))
        if (owned.product.bundleId.toStdString() == bundleId)
            return owned;
    std::cerr << "tolvin-vesk-cli: no owned product " << bundleId << "\n";
    return std::nullopt;
}
} // namespace tolvin::vesk_cli
