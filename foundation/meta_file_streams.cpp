/*
 * Layers windowing, unscrambling, decompression and scrambling over a stream that belongs to
 * someone else. The keystream streams keep one rule: the keystream stands at the same offset as
 * the underlying stream, counted from the start, so reads and writes advance both, and jumps and
 * skips call seek. If other code moves the underlying stream in between, setPosition must be
 * called before going on, as the header writer does.
 */
#include "foundation/meta_file_streams.h"

#include <algorithm>
#include <array>

namespace tolvin
{
WindowedInputStream::WindowedInputStream (juce::InputStream& s, std::int64_t windowStart,
                                          std::int64_t windowLength) noexcept
    : source (s), start (windowStart), length (std::max<std::int64_t> (windowLength, 0))
{
}

int WindowedInputStream::read (void* destBuffer, int maxBytesToRead)
{
    const auto left = length - getPosition();
    if (maxBytesToRead <= 0 || left <= 0)
        return 0;

    const auto wanted = static_cast<int> (std::min<std::int64_t> (maxBytesToRead, left));
    // A negative result from the source becomes 0, because the derived classes use this count as a
    // size.
    return std::max (source.read (destBuffer, wanted), 0);
}

bool WindowedInputStream::setPosition (juce::int64 newPosition)
{
    // Clamped, not refused: in a window of 100 bytes, a request for 150 goes to 100, the end.
    return source.setPosition (start + std::clamp<std::int64_t> (newPosition, 0, length));
}

void WindowedInputStream::skipNextBytes (juce::int64 numBytesToSkip)
{
    const auto left = length - getPosition();
    if (numBytesToSkip > 0 && left > 0)
        source.skipNextBytes (std::min<std::int64_t> (numBytesToSkip, left));
}

//==============================================================================
KeystreamInputStream::KeystreamInputStream (juce::InputStream& s, std::int64_t windowStart,
                                            std::int64_t windowLength, const MetaFileSeed& seed) noexcept
    : WindowedInputStream (s, windowStart, windowLength), keystream (seed)
{
    // The source need not stand at the window's start, so the keystream is set to where it is.
    keystream.seek (getPosition());
}

int KeystreamInputStream::read (void* destBuffer, int maxBytesToRead)
{
    const auto numRead = WindowedInputStream::read (destBuffer, maxBytesToRead);
    keystream.apply (destBuffer, static_cast<std::size_t> (numRead));
    return numRead;
}

bool KeystreamInputStream::setPosition (juce::int64 newPosition)
{
    if (! WindowedInputStream::setPosition (newPosition))
        return false;

    // Uses the position reached, which the window may have clamped, not the one asked for.
    keystream.seek (getPosition());
    return true;
}

void KeystreamInputStream::skipNextBytes (juce::int64 numBytesToSkip)
{
    WindowedInputStream::skipNextBytes (numBytesToSkip);
    // Skipped bytes do not pass through apply, so the keystream has to be moved past them.
    keystream.seek (getPosition());
}

//==============================================================================
ByteXorInputStream::ByteXorInputStream (juce::InputStream& s, std::int64_t windowStart, std::int64_t windowLength,
                                        std::uint8_t xorMask) noexcept
    : WindowedInputStream (s, windowStart, windowLength), mask (xorMask)
{
}

int ByteXorInputStream::read (void* destBuffer, int maxBytesToRead)
{
    const auto numRead = WindowedInputStream::read (destBuffer, maxBytesToRead);
    auto* bytes = static_cast<std::uint8_t*> (destBuffer);
    // The mask is the same at every position, so seeking and skipping need no override here.
    std::for_each (bytes, bytes + numRead, [this] (std::uint8_t& b) { b ^= mask; });
    return numRead;
}

//==============================================================================
MetaZlibInputStream::MetaZlibInputStream (juce::InputStream& source, std::int64_t contentLength)
    : juce::GZIPDecompressorInputStream (&source, false, zlibFormat, contentLength)
{
}

// The decompressor reads through the payload stream, which must therefore be constructed before it
// and destroyed after it.
KeystreamZlibInputStream::KeystreamZlibInputStream (juce::InputStream& source, std::int64_t start,
                                                    std::int64_t length, const MetaFileSeed& seed,
                                                    std::int64_t contentLength)
    : payload (source, start, length, seed), decompressor (payload, contentLength)
{
}

//==============================================================================
KeystreamOutputStream::KeystreamOutputStream (juce::OutputStream& t, const MetaFileSeed& seed)
    : target (t), keystream (seed), start (t.getPosition())
{
}

// Takes a position of the target, not an offset from the start: with the start at 100, position
// 119 puts the keystream at 19.
bool KeystreamOutputStream::setPosition (juce::int64 newPosition)
{
    if (! target.setPosition (newPosition))
        return false;

    keystream.seek (target.getPosition() - start);
    return true;
}

bool KeystreamOutputStream::write (const void* data, size_t numBytes)
{
    constexpr size_t blockSize = 1024;
    std::array<std::uint8_t, blockSize> block;
    const auto* bytes = static_cast<const std::uint8_t*> (data);

    while (numBytes > 0)
    {
        const auto n = std::min (numBytes, blockSize);
        std::copy_n (bytes, n, block.begin());
        keystream.apply (block.data(), n);

        if (! target.write (block.data(), n))
        {
            // Kept for callers that cannot see this result, such as writePayload after the
            // compressor's flush.
            failed = true;
            return false;
        }

        bytes += n;
        numBytes -= n;
    }

    return true;
}
} // namespace tolvin
