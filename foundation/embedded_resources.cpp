/*
 * Finds embedded resources by scanning the program's table for the hash of a name, and keeps names
 * under the reserved prefix out of both the lookup and the listing offered to the factory
 * container.
 */
#include "foundation/embedded_resources.h"

#include "foundation/embedded_resource_table.h"

#include <algorithm>

namespace tolvin
{
bool hasReservedResourcePrefix (std::string_view name) noexcept
{
    return name.starts_with (reservedResourcePrefix);
}

EmbeddedBytes findEmbeddedResource (std::uint64_t nameHash) noexcept
{
    const auto& rows = embedded::table.rows;
    // The table holds at most one row per hash, so the first match is the only one.
    const auto row = std::find_if (rows.begin(), rows.end(), [nameHash] (const auto& r) { return r.nameHash == nameHash; });

    if (row == rows.end())
        return {};

    return { reinterpret_cast<const std::byte*> (row->data), row->size };
}

std::vector<std::string_view> getEmbeddedResourceNames()
{
    return { embedded::table.listedNames.begin(), embedded::table.listedNames.end() };
}

EmbeddedBytes findFactoryResource (std::string_view name) noexcept
{
    if (hasReservedResourcePrefix (name))
        return {};

    return findEmbeddedResource (hashEmbeddedName (name));
}

std::vector<std::string_view> getFactoryResourceNames()
{
    auto names = getEmbeddedResourceNames();
    // Erasing keeps the remaining names in their listed order.
    std::erase_if (names, hasReservedResourcePrefix);
    return names;
}
} // namespace tolvin
