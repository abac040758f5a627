#pragma once

#include "foundation/embedded_name_hash.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tolvin
{
/** The bytes of an embedded resource in the program's read-only data, as
    stored (a meta file: pass a stream over them through
    TolvinMetaFileFormat::wrapIfMetaFile). Empty when the resource is absent. */
using EmbeddedBytes = std::span<const std::byte>;

/** Names under this prefix belong to the finder's own "embedded" container;
    the "factory" container answers every other name. */
constexpr std::string_view reservedResourcePrefix = "tolvin/";

/** Whether the name's first seven bytes are exactly "tolvin/" (case matters). */
bool hasReservedResourcePrefix (std::string_view name) noexcept;

/** The resource whose name has this hash (see hashEmbeddedName), or an empty
    range. Safe on any thread. */
EmbeddedBytes findEmbeddedResource (std::uint64_t nameHash) noexcept;

/** The names that can be listed, in their fixed order (views of static text). */
std::vector<std::string_view> getEmbeddedResourceNames();

/** What the "factory" container answers: the resource of that name, or an
    empty range for a name under the reserved prefix. */
EmbeddedBytes findFactoryResource (std::string_view name) noexcept;

/** What the "factory" container lists: the listed names outside the reserved prefix. */
std::vector<std::string_view> getFactoryResourceNames();
} // namespace tolvin
