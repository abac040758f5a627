#include "tools/vesk_cli/product_list_commands.h"

#include "app/fetch_list.h"
#include "tools/vesk_cli/signed_in_session.h"
#include "tools/vesk_cli/subcommand.h"

#include <iostream>
#include <numeric>

namespace tolvin::vesk_cli
{
namespace
{
    /** The fields that owned and discovered products share. */
    juce::String describe (const cloud::Product& product, const cloud::Iteration& iteration)
    {
        juce::StringArray platforms;
        for (const auto platform : iteration.platforms)
            platforms.add (cloud::toString (platform));
        return product.id.toDashedString() + "\t" + product.name + "\t" + iteration.versionString + "\t"
               + cloud::toString (iteration.tier) + "\t" + platforms.joinIntoString (",");
    }

    juce::String describe (const cloud::ProductOwned& owned)
    {
        const auto bytes =
            std::accumulate (owned.artifacts.begin(), owned.artifacts.end(), std::uint64_t (0),
                             [] (std::uint64_t sum, const auto& artifact) { return sum + artifact.size; });
        return describe (owned.product, owned.iteration) + "\t" + juce::String (bytes);
    }

    juce::String describe (const cloud::ProductDiscover& discover)
    {
        return describe (discover.product, discover.iteration);
    }

    /** Signs in, fetches the list and prints it; a failed list prints its error's name. */
    template <typename Record>
    int printList (cloud::ListOrError<Record> (*fetch) (HttpContext&))
    {
        SignedInSession session;
        if (const auto notSignedIn = session.signIn())
            std::cerr << "tolvin-vesk-cli: " << *notSignedIn << "\n";

        const auto list = fetch (session.http());
        if (const auto* error = std::get_if<std::error_code> (&list))
        {
            std::cerr << "tolvin-vesk-cli: " << error->message() << "\n";
            return failure;
        }
        for (const auto& record : std::get<std::vector<Record>> (list))
            std::cout << describe (record) << "\n";
        std::cout << std::flush;
        return success;
    }
} // namespace

int printOwnedProducts (std::span<const std::string_view>)
{
    return printList (cloud::fetchOwnedProducts);
}

int printDiscoverProducts (std::span<const std::string_view>)
{
    return printList (cloud::fetchDiscoverProducts);
}
} // namespace tolvin::vesk_cli
