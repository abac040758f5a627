#pragma once

#include <cstddef>

namespace tolvin::test
{
/** The index of each answer a real-time cache gives. */
enum RealtimeAnswer : std::size_t
{
    ready = 0,
    loading = 1,
    failed = 2,
    busy = 3
};
} // namespace tolvin::test
