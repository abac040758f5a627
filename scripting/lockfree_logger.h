#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvin
{
/** A ring of log records that one real-time thread writes and the message thread
    empties into the "lua" logger. A record is a level byte, the text and a zero
    byte; a text that does not fit is cut and ends in "[...]", and a message
    meeting fewer than 7 free bytes is dropped. Not copyable. */
class LockfreeLogger : private juce::Timer
{
public:
    /** The ring's bytes; one always stays free, so records hold at most 4096. */
    static constexpr int capacity = 4097;
    /** How often the message thread looks for new records while they come,
        in milliseconds. */
    static constexpr int flushIntervalMs = 10;
    /** The longest wait between two looks: each look that finds nothing
        doubles the wait up to this, so that an idle logger wakes the message
        thread a few times a second only; a look that finds records returns
        to flushIntervalMs. */
    static constexpr int idleFlushIntervalMs = 160;

    /** Starts the flush timer; message thread. */
    LockfreeLogger();
    /** Records still in the ring are discarded. */
    ~LockfreeLogger() override;

    /** Writes a record of text (zero-terminated) at level (a LogLevel above trace)
        and marks the ring for the next flush. Real-time safe: no allocation, lock,
        system call or wait; the single writer thread only. */
    void log (std::uint8_t level, const char* text) noexcept;

    /** Logs every complete record on "lua" (an empty text logs nothing) and
        consumes it; message thread only. The timer calls it after a log. */
    void flush();

private:
    void timerCallback() override;
    // Writes the level byte, textBytes of text and the tail as one record, or nothing.
    void write (std::uint8_t level, const char* text, int textBytes, const char* tail, int tailBytes) noexcept;
    // Reads the record at the reader's position into pendingText; returns the bytes
    // it spans, zero when it is not complete yet.
    int readRecord (std::uint8_t& level);

    std::vector<char> ring;
    juce::AbstractFifo fifo;
    std::string pendingText; ///< message thread only; reserved for the longest record, never grown
    std::atomic<bool> flushRequested { false };

    JUCE_DECLARE_NON_COPYABLE (LockfreeLogger)
};
} // namespace tolvin
