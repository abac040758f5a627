#include "scripting/lockfree_logger.h"

#include "foundation/logging.h"

#include <algorithm>
#include <cstring>

namespace tolvin
{
namespace
{
    // A cut text ends in the mark and the terminator.
    constexpr char cutMark[] = "[...]";
    constexpr int cutMarkBytes = sizeof (cutMark);
    // The smallest record: the level byte, the mark and the terminator.
    constexpr int smallestRecord = 1 + cutMarkBytes;
} // namespace

LockfreeLogger::LockfreeLogger() : ring (static_cast<std::size_t> (capacity), 0), fifo (capacity)
{
    pendingText.reserve (capacity - 1);
    startTimer (flushIntervalMs);
}

LockfreeLogger::~LockfreeLogger()
{
    stopTimer();
}

void LockfreeLogger::write (std::uint8_t level, const char* text, int textBytes, const char* tail,
                            int tailBytes) noexcept
{
    const int count = 1 + textBytes + tailBytes;
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToWrite (count, start1, size1, start2, size2);
    if (size1 + size2 != count)
        return; // all or nothing
    int position = 0;
    const auto copy = [&] (const char* bytes, int length)
    {
        // Into the first block as far as it reaches, the rest into the second.
        const int first = std::clamp (size1 - position, 0, length);
        if (first > 0)
            std::memcpy (ring.data() + start1 + position, bytes, static_cast<std::size_t> (first));
        if (first < length)
            std::memcpy (ring.data() + start2 + position + first - size1, bytes + first,
                         static_cast<std::size_t> (length - first));
        position += length;
    };
    const auto levelByte = static_cast<char> (level);
    copy (&levelByte, 1);
    copy (text, textBytes);
    copy (tail, tailBytes);
    fifo.finishedWrite (count); // the reader sees the record whole or not at all
}

void LockfreeLogger::log (std::uint8_t level, const char* text) noexcept
{
    const int freeSpace = fifo.getFreeSpace();
    const auto length = std::strlen (text);
    if (length + 2 <= static_cast<std::size_t> (freeSpace))
        write (level, text, static_cast<int> (length), "", 1);
    else if (freeSpace >= smallestRecord)
        write (level, text, freeSpace - smallestRecord, cutMark, cutMarkBytes);
    else
        return;
    flushRequested.store (true, std::memory_order_release);
}

int LockfreeLogger::readRecord (std::uint8_t& level)
{
    pendingText.clear();
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToRead (fifo.getNumReady(), start1, size1, start2, size2);
    const int ready = size1 + size2;
    if (ready == 0)
        return 0;
    const auto byteAt = [&] (int i)
    { return ring[static_cast<std::size_t> (i < size1 ? start1 + i : start2 + i - size1)]; };
    level = static_cast<std::uint8_t> (byteAt (0));
    for (int i = 1; i < ready; ++i)
    {
        const char byte = byteAt (i);
        if (byte == '\0')
            return i + 1;
        pendingText.push_back (byte);
    }
    pendingText.clear(); // no terminator: no complete record is ready
    return 0;
}

void LockfreeLogger::flush()
{
    std::uint8_t level = 0;
    while (const int span = readRecord (level))
    {
        fifo.finishedRead (span);
        if (! pendingText.empty())
            logLua (level, pendingText);
    }
    pendingText.clear();
}

void LockfreeLogger::timerCallback()
{
    const bool requested = flushRequested.exchange (false, std::memory_order_acquire);
    if (requested)
        flush();

    // The writer is real-time and may not start a timer, so the timer keeps
    // running, only slower while nothing is logged.
    const auto interval = requested ? flushIntervalMs : std::min (2 * getTimerInterval(), idleFlushIntervalMs);
    if (interval != getTimerInterval())
        startTimer (interval);
}
} // namespace tolvin
