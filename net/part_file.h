#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tolvin
{
/** The file a download writes into, opened without following a link at its
    name: a link planted in a shared folder is refused, never written through. */
class PartFile
{
public:
    /** The step at which opening failed. */
    enum class Failure
    {
        none,
        /** The file's folder was missing and could not be made. */
        creatingFolder,
        /** The file is a link or not a regular file, or could not be opened or made. */
        opening,
        /** The file could not be cut at the position, or the write position moved there. */
        positioning
    };

    /** The opened file, or none and the step that failed. */
    struct Opening
    {
        std::unique_ptr<PartFile> file;
        Failure failure = Failure::none;
    };

    /** Makes the file's folder when missing, opens or creates the file, cuts it
        at the position and writes from there through a buffer of bufferBytes. */
    static Opening open (const juce::File& file, std::int64_t position, std::size_t bufferBytes);

    ~PartFile();

    /** Appends the bytes; false when a write failed (also an earlier one). */
    bool write (const void* data, std::size_t size);

    /** Writes what is buffered, puts the content on the disk and closes the
        file; true when every write succeeded. */
    bool close();

    PartFile (const PartFile&) = delete;
    PartFile& operator= (const PartFile&) = delete;

private:
    PartFile (int descriptor, std::size_t bufferBytes);
    bool flushBuffer();

    int fd;
    std::vector<char> buffer;
    std::size_t buffered = 0;
    bool ok = true;
};

/** Puts the finished file in the destination's place with one rename, which
    replaces a link at the destination rather than its target, then puts the
    folder's entry on the disk. A failed rename leaves the destination whole. */
bool installFinishedFile (const juce::File& finished, const juce::File& destination);
} // namespace tolvin
