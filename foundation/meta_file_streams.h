#pragma once

#include "foundation/meta_file_keystream.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace tolvin
{
/** A view of another stream from start for length bytes. Positions are
    relative to start and stay inside the window: a read, a skip or a new
    position never reaches past its end. The source is borrowed and must be
    positioned inside the window. */
class WindowedInputStream : public juce::InputStream
{
public:
    WindowedInputStream (juce::InputStream& source, std::int64_t start, std::int64_t length) noexcept;

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return getPosition() >= length; }
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return source.getPosition() - start; }
    /** Moves the source; positions beyond either end of the window are clamped to it. */
    bool setPosition (juce::int64 newPosition) override;
    void skipNextBytes (juce::int64 numBytesToSkip) override;

protected:
    juce::InputStream& source;
    const std::int64_t start;
    const std::int64_t length;
};

/** A window whose bytes are unscrambled with the keystream as they are read;
    the keystream's origin is the window's start, and seeks re-synchronise it. */
class KeystreamInputStream final : public WindowedInputStream
{
public:
    KeystreamInputStream (juce::InputStream& source, std::int64_t start, std::int64_t length,
                          const MetaFileSeed& seed) noexcept;

    int read (void* destBuffer, int maxBytesToRead) override;
    bool setPosition (juce::int64 newPosition) override;
    void skipNextBytes (juce::int64 numBytesToSkip) override;

private:
    MetaFileKeystream keystream;
};

/** A window whose bytes are all XORed with one fixed byte (version-1 payloads). */
class ByteXorInputStream final : public WindowedInputStream
{
public:
    ByteXorInputStream (juce::InputStream& source, std::int64_t start, std::int64_t length,
                        std::uint8_t mask) noexcept;

    int read (void* destBuffer, int maxBytesToRead) override;

private:
    const std::uint8_t mask;
};

/** A zlib (RFC 1950) decompressor over a borrowed source, reporting the
    content length the meta file states as its total length. */
class MetaZlibInputStream final : public juce::GZIPDecompressorInputStream
{
public:
    MetaZlibInputStream (juce::InputStream& source, std::int64_t contentLength);
};

/** A scrambled zlib payload: unscrambles a window of the source and
    decompresses what that gives. */
class KeystreamZlibInputStream final : public juce::InputStream
{
public:
    KeystreamZlibInputStream (juce::InputStream& source, std::int64_t start, std::int64_t length,
                              const MetaFileSeed& seed, std::int64_t contentLength);

    juce::int64 getTotalLength() override { return decompressor.getTotalLength(); }
    bool isExhausted() override { return decompressor.isExhausted(); }
    int read (void* destBuffer, int maxBytesToRead) override { return decompressor.read (destBuffer, maxBytesToRead); }
    juce::int64 getPosition() override { return decompressor.getPosition(); }
    bool setPosition (juce::int64 newPosition) override { return decompressor.setPosition (newPosition); }
    void skipNextBytes (juce::int64 numBytesToSkip) override { decompressor.skipNextBytes (numBytesToSkip); }

private:
    KeystreamInputStream payload;
    MetaZlibInputStream decompressor;
};

/** Scrambles what is written through it onto a borrowed target. The
    keystream's origin is the target's position when this stream is made;
    setting the position re-synchronises it there. */
class KeystreamOutputStream final : public juce::OutputStream
{
public:
    KeystreamOutputStream (juce::OutputStream& target, const MetaFileSeed& seed);

    void flush() override { target.flush(); }
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override { return target.getPosition(); }
    /** Writes in blocks of at most 1024 bytes; false as soon as the target refuses one. */
    bool write (const void* data, size_t numBytes) override;

    /** True once the target has refused a write, for writers (such as the
        zlib compressor's final flush) that do not pass failures on. */
    bool hasFailed() const noexcept { return failed; }

private:
    juce::OutputStream& target;
    MetaFileKeystream keystream;
    const std::int64_t start;
    bool failed = false;
};
} // namespace tolvin
