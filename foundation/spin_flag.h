#pragma once

#include <atomic>
#include <cstdint>

namespace tolvin
{
/** A flag that guards a real-time cache's state: 0 free, 1 taken. The audio
    thread only ever tries once; other threads spin until they hold it. */
class SpinFlag
{
public:
    /** One attempt; never waits. True when the flag is now held. */
    bool tryTake() noexcept { return flag.exchange (1, std::memory_order_acquire) == 0; }

    /** Spins until the flag is held: a few tight attempts, then attempts with
        a pause instruction, then rounds with longer pauses and a yield. */
    void take() noexcept;

    void release() noexcept { flag.store (0, std::memory_order_release); }

private:
    std::atomic<std::int32_t> flag { 0 };
};

/** Holds a SpinFlag, spinning for it, for the object's life. */
class ScopedSpinFlag
{
public:
    explicit ScopedSpinFlag (SpinFlag& f) noexcept : flag (f) { flag.take(); }
    ~ScopedSpinFlag() { flag.release(); }

    ScopedSpinFlag (const ScopedSpinFlag&) = delete;
    ScopedSpinFlag& operator= (const ScopedSpinFlag&) = delete;

private:
    SpinFlag& flag;
};
} // namespace tolvin
