#pragma once

#include "foundation/cpu_pause.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

namespace tolvin
{
/** A bounded first-in first-out ring of copyable items for many writers and
    one reader, guarded by a spin flag instead of a lock. Writers try the flag
    once and give up when it is taken, so pushing never blocks and never
    allocates; the reader spins until it holds the flag. One of the slots stays
    empty, so the ring holds slotCount - 1 items at most. */
template <typename Item, std::size_t slotCount>
class SpinGuardedRing
{
public:
    static_assert (slotCount >= 2);

    /** How many items can wait at once. */
    static constexpr std::size_t capacity = slotCount - 1;

    /** A buffer that takes everything one drain can move out. */
    using DrainBuffer = std::array<Item, capacity>;

    SpinGuardedRing() : slots (std::make_unique<std::array<Item, slotCount>>()) {}

    /** One attempt to append the item; false when the ring is full or another
        thread holds the flag. Any thread. */
    bool tryPush (const Item& item) noexcept
    {
        if (busy.exchange (1, std::memory_order_acquire) != 0)
            return false;

        const bool hasRoom = (readIndex + slotCount - writeIndex - 1) % slotCount != 0;
        if (hasRoom)
        {
            (*slots)[writeIndex] = item;
            writeIndex = (writeIndex + 1) % slotCount;
        }

        busy.store (0, std::memory_order_release);
        return hasRoom;
    }

    /** Moves every waiting item into the buffer, oldest first, and returns how
        many; spins, yielding now and then, until it holds the flag. One
        reading thread only. */
    std::size_t drain (DrainBuffer& out) noexcept
    {
        takeFlag();

        std::size_t count = 0;
        while (readIndex != writeIndex)
        {
            out[count++] = (*slots)[readIndex];
            readIndex = (readIndex + 1) % slotCount;
        }

        busy.store (0, std::memory_order_release);
        return count;
    }

private:
    // The reader tries this often before it starts yielding, then yields after
    // every further round of attempts.
    static constexpr std::uint32_t quickAttempts = 15;
    static constexpr std::uint32_t attemptsPerRound = 3000;

    void takeFlag() noexcept
    {
        for (std::uint32_t attempt = 0;; ++attempt)
        {
            if (busy.load (std::memory_order_relaxed) == 0 && busy.exchange (1, std::memory_order_acquire) == 0)
                return;

            if (attempt >= quickAttempts && attempt % attemptsPerRound == 0)
                std::this_thread::yield();
            else
                cpuPause();
        }
    }

    std::atomic<std::uint32_t> busy { 0 };
    // Both indices are guarded by the flag.
    std::size_t writeIndex = 0;
    std::size_t readIndex = 0;
    std::unique_ptr<std::array<Item, slotCount>> slots;
};
} // namespace tolvin
