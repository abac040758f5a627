#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace tolvin
{
/** A regular file mapped read-only into memory, not exclusively. Opening
    never waits: anything but a regular file (a FIFO, a device, a socket, a
    folder) is refused before it is opened, and again on the opened handle, so
    that one put in a file's place between a check and the open is refused
    too. Unlike juce::MemoryMappedFile, whose open() blocks on a FIFO for ever. */
class RegularFileMapping
{
public:
    /** The whole file mapped, or null when the path (after links) is no
        regular file or cannot be read or mapped. An empty file gives a
        mapping without data. */
    static std::unique_ptr<RegularFileMapping> open (const juce::File& file);

    ~RegularFileMapping();

    /** Null for an empty file. */
    const void* getData() const noexcept { return data; }
    size_t getSize() const noexcept { return size; }

private:
    RegularFileMapping (void* address, size_t length) noexcept : data (address), size (length) {}

    void* data;
    size_t size;

    JUCE_DECLARE_NON_COPYABLE (RegularFileMapping)
};

/** The bytes of the regular file, read without waiting as RegularFileMapping
    opens it; nothing when it is no regular file, cannot be read or holds more
    than maxBytes. */
std::optional<std::string> readRegularFile (const juce::File& file, std::size_t maxBytes);

/** Whether the path, after links, names a regular file; nothing is opened. */
bool isRegularFile (const juce::File& file);
} // namespace tolvin
