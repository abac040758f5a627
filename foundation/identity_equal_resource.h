#pragma once

#include <cstddef>
#include <memory_resource>

namespace tolvin::pmr
{
/** The largest request, in bytes, that the own resources accept; their block
    records keep sizes in 32 bits. */
inline constexpr std::size_t size_limit = 4294967295u;

/** A memory resource that equals only itself: memory from one resource is
    never handed back to another, however alike they are. */
class identity_equal_resource : public std::pmr::memory_resource
{
protected:
    bool do_is_equal (const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};
} // namespace tolvin::pmr
