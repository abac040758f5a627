/*
 * Writes a file through a buffer and a POSIX descriptor, then renames it into place. An object
 * exists only once its descriptor is positioned; after that, write fills the buffer and
 * flushBuffer empties it. The first failure clears ok for good, so later writes do nothing and
 * close reports it. Call close before installFinishedFile, as the last bytes may still be in the
 * buffer.
 */
#include "net/part_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvin
{
PartFile::Opening PartFile::open (const juce::File& file, std::int64_t position, std::size_t bufferBytes)
{
    if (const auto folder = file.getParentDirectory(); ! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return { nullptr, Failure::creatingFolder };

    // There is no O_TRUNC because the bytes before position must survive.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return { nullptr, Failure::opening };

    struct stat status
    {
    };
    if (::fstat (fd, &status) != 0 || ! S_ISREG (status.st_mode))
    {
        ::close (fd);
        return { nullptr, Failure::opening };
    }
    if (::ftruncate (fd, position) != 0 || ::lseek (fd, position, SEEK_SET) != position)
    {
        ::close (fd);
        return { nullptr, Failure::positioning };
    }
    return { std::unique_ptr<PartFile> (new PartFile (fd, bufferBytes)), Failure::none };
}

PartFile::PartFile (int descriptor, std::size_t bufferBytes) : fd (descriptor), buffer (bufferBytes) {}

PartFile::~PartFile()
{
    if (fd >= 0)
        ::close (fd);
}

bool PartFile::flushBuffer()
{
    const char* data = buffer.data();
    std::size_t left = buffered;
    while (ok && left > 0)
    {
        const auto written = ::write (fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        // A short write goes round again with the rest; a result of 0 counts as failure, so the
        // loop cannot spin.
        ok = written > 0;
        if (ok)
        {
            data += written;
            left -= static_cast<std::size_t> (written);
        }
    }
    buffered = 0;
    return ok;
}

bool PartFile::write (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    while (ok && size > 0)
    {
        // With 6 of 8 buffer bytes used, 5 new bytes go in as 2, a flush, then 3 that stay
        // buffered.
        const auto taken = std::min (size, buffer.size() - buffered);
        std::memcpy (buffer.data() + buffered, bytes, taken);
        buffered += taken;
        bytes += taken;
        size -= taken;
        if (buffered == buffer.size())
            flushBuffer();
    }
    return ok;
}

bool PartFile::close()
{
    flushBuffer();
    // ok stands last so that fsync and close run even after a failed write.
    ok = ::fsync (fd) == 0 && ok;
    ok = ::close (fd) == 0 && ok;
    fd = -1;
    return ok;
}

bool installFinishedFile (const juce::File& finished, const juce::File& destination)
{
    if (::rename (finished.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) != 0)
        return false;

    // The rename is durable only once the folder's entry is on the disk.
    const int folder =
        ::open (destination.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The rename has already happened, so this still counts as installed.
    if (folder < 0)
        return true;
    ::fsync (folder);
    ::close (folder);
    return true;
}
} // namespace tolvin
