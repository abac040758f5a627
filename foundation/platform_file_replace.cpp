/*
 * Creates a file that must not exist yet, writes it through a buffer, and swaps a finished file
 * into another's place. A caller gets a stream from createNewFile, writes to it and calls close(),
 * whose result tells whether all the bytes were written and synced. Only after that is the file
 * ready for replaceFileWithTemporary, which renames it over its target. The two halves share no
 * state, so this order is the caller's to keep.
 */
#include "foundation/platform_file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

namespace tolvin
{
namespace
{
    // Makes the rename itself durable: a crash right after returning must not bring the old file back.
    void syncFolder (const juce::File& folder)
    {
        const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }

    // Writes through the descriptor the exclusive open gave, so that nothing
    // put at the file's name afterwards can redirect the bytes.
    class DescriptorOutputStream final : public NewFileOutputStream
    {
    public:
        DescriptorOutputStream (int descriptor, size_t bufferBytes) : fd (descriptor), capacity (bufferBytes)
        {
            buffer.reserve (capacity);
        }

        ~DescriptorOutputStream() override
        {
            // Still open only if close() was not called. After close() fd is -1, which prevents a
            // second close of a number that may already belong to another file.
            if (fd >= 0)
                ::close (fd);
        }

        bool close() override
        {
            flush();
            if (::close (std::exchange (fd, -1)) != 0)
                ok = false;
            return ok;
        }

        void flush() override
        {
            // The sync is skipped once a write has failed, as writeBuffer() then returns false.
            // The first error leaves ok false for good, so close() still reports it.
            if (writeBuffer() && ::fsync (fd) != 0)
                ok = false;
        }

        juce::int64 getPosition() override { return position; }

        bool setPosition (juce::int64 newPosition) override
        {
            // Buffered bytes belong at the old position, so they must go out before the seek.
            if (! writeBuffer() || ::lseek (fd, static_cast<off_t> (newPosition), SEEK_SET) < 0)
                return false;
            position = newPosition;
            return true;
        }

        bool write (const void* data, size_t bytes) override
        {
            // With a capacity of 4096 and 4000 bytes held, a write of 200 first sends the 4000,
            // then keeps the 200. A write of 4096 or more skips the buffer; what was held has gone
            // out by then, so the order is kept.
            if (buffer.size() + bytes > capacity && ! writeBuffer())
                return false;

            if (bytes >= capacity)
            {
                if (! writeAll (static_cast<const char*> (data), bytes))
                    return false;
            }
            else
            {
                const auto* begin = static_cast<const char*> (data);
                buffer.insert (buffer.end(), begin, begin + bytes);
            }

            position += static_cast<juce::int64> (bytes);
            return true;
        }

    private:
        bool writeBuffer()
        {
            const bool written = writeAll (buffer.data(), buffer.size());
            buffer.clear();
            return written;
        }

        bool writeAll (const char* data, size_t bytes)
        {
            if (! ok || fd < 0)
                return false;

            while (bytes > 0)
            {
                const auto done = ::write (fd, data, bytes);
                if (done < 0 && errno == EINTR)
                    continue;
                if (done < 0)
                    return ok = false;
                data += done;
                bytes -= static_cast<size_t> (done);
            }
            return true;
        }

        int fd;
        const size_t capacity;
        std::vector<char> buffer;
        juce::int64 position = 0;
        bool ok = true;
    };
} // namespace

// Linux form of the replace operation: rename(2) swaps the directory entry in
// one step, so the target is never missing or half written.
bool replaceFileWithTemporary (const juce::File& temporary, const juce::File& target, bool keepTargetMode)
{
    const auto temporaryPath = temporary.getFullPathName().toStdString();
    const auto targetPath = target.getFullPathName().toStdString();

    struct stat targetStatus
    {
    };
    // The mode is set before the rename, so that the new content does not first appear at the
    // target's name with the temporary file's permissions. The mask drops the file-type bits of
    // st_mode.
    if (keepTargetMode && ::stat (targetPath.c_str(), &targetStatus) == 0 && S_ISREG (targetStatus.st_mode))
        ::chmod (temporaryPath.c_str(), targetStatus.st_mode & 07777);

    // Both paths must be on one file system, or the rename fails and the temporary file stays
    // where it was.
    if (std::rename (temporaryPath.c_str(), targetPath.c_str()) != 0)
        return false;

    syncFolder (target.getParentDirectory());
    return true;
}

std::unique_ptr<NewFileOutputStream> createNewFile (const juce::File& file, size_t bufferBytes, std::error_code& error,
                                                    bool ownerOnly)
{
    // O_EXCL refuses any existing entry, a link included; O_NOFOLLOW says so twice.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           ownerOnly ? 0600 : 0644);
    if (fd < 0)
    {
        error.assign (errno, std::generic_category());
        return nullptr;
    }

    error.clear();
    return std::make_unique<DescriptorOutputStream> (fd, bufferBytes);
}
} // namespace tolvin
