#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

/** The table of resources compiled into a program. Its one definition comes
    from the source that tolvin_add_embedded_resources (see
    cmake/embedded_resources.cmake) generates for that program; code reads it
    through embedded_resources.h. */
namespace tolvin::embedded
{
/** One resource: the hash of its name and its bytes, stored as a meta file. */
struct Row
{
    std::uint64_t nameHash;
    const unsigned char* data;
    std::size_t size;
};

struct Table
{
    /** Every resource, at most one per name hash. */
    std::span<const Row> rows;
    /** The names that iterators list, in order; every other resource is
        reached by its name alone. */
    std::span<const std::string_view> listedNames;
};

/** The program's table, constant-initialised and never changed. */
extern const Table table;
} // namespace tolvin::embedded
