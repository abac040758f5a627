#pragma once

namespace tolvin::test
{
/** Counts its live copies in a borrowed int, so that a test sees a captured
    object destroyed exactly once (the count back at 0). */
class LiveCounter
{
public:
    explicit LiveCounter (int& liveCount) noexcept : live (&liveCount) { ++*live; }
    LiveCounter (const LiveCounter& other) noexcept : live (other.live) { ++*live; }
    LiveCounter (LiveCounter&& other) noexcept : live (other.live) { ++*live; }
    ~LiveCounter() { --*live; }
    LiveCounter& operator= (const LiveCounter&) = delete;

private:
    int* live;
};
} // namespace tolvin::test
