#include "tools/vesk_cli/product_list_commands.h"

#include "tools/vesk_cli/subcommand.h"

#include <iostream>

namespace tolvin::vesk_cli
{
int printOwnedProducts (std::span<const std::string_view>)
{
    std::cerr << "tolvin-vesk-cli: owned is not built yet\n";
    return failure;
}

int printDiscoverProducts (std::span<const std::string_view>)
{
    std::cerr << "tolvin-vesk-cli: discover is not built yet\n";
    return failure;
}
} // namespace tolvin::vesk_cli
