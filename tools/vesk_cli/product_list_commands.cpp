/*
 * Fetches the signed-in user's owned products over the session's HTTP client and prints one
 * tab-separated line for each. A failed fetch prints its reason on standard error and nothing on
 * standard output, so a reader of the lines never gets half a list.
 */
#include "tools/vesk_cli/product_list_commands.h"

#include "app/fetch_list.h"
#include "tools/vesk_cli/subcommand.h"
#include "tools/vesk_cli/vesk_session.h"

#include <iostream>
#include <numeric>

namespace tolvin::vesk_cli
{
namespace
{
    juce::String describe (const cloud::ProductOwned& owned)
    {
        juce::StringArray platforms;
        for (const auto platform : owned.iteration.platforms)
            platforms.add (cloud::toString (platform));
        // The 64-bit zero sets the type of the running sum; a plain 0 would squeeze it into an
        // int, too small for 2'000'000'000 + 1'500'000'000. All artifacts count, whatever their
        // platform.
        const auto bytes =
            std::accumulate (owned.artifacts.begin(), owned.artifacts.end(), std::uint64_t (0),
                             [] (std::uint64_t sum, const auto& artifact) { return sum + artifact.size; });
        return owned.product.id.toDashedString() + "\t" + owned.product.name + "\t" + owned.iteration.versionString
               + "\t" + cloud::toString (owned.iteration.tier) + "\t" + platforms.joinIntoString (",") + "\t"
               + juce::String (bytes);
    }
} // namespace

int printOwnedProducts (std::span<const std::string_view>)
{
    VeskSession session;
    session.signInSayingWhyNot();
    const auto list = cloud::fetchOwnedProducts (session.services.http);
    if (const auto* error = std::get_if<std::error_code> (&list))
    {
        std::cerr << "tolvin-vesk-cli: " << error->message() << "\n";
        return failure;
    }
    for (const auto& owned : std::get<std::vector<cloud::ProductOwned>> (list))
        std::cout << describe (owned) << "\n";
    std::cout << std::flush;
    return success;
}
} // namespace tolvin::vesk_cli
