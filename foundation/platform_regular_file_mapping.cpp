#include "foundation/regular_file_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvin
{
// Linux form: the type is checked with stat() first, so a device is never
// even opened; the open itself does not block (O_NONBLOCK) and fstat() checks
// what was opened. The flag stays set: the descriptor only serves mmap().
std::unique_ptr<RegularFileMapping> RegularFileMapping::open (const juce::File& file)
{
    if (! isRegularFile (file))
        return nullptr;

    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;

    struct stat status
    {
    };
    const auto isRegular = ::fstat (fd, &status) == 0 && S_ISREG (status.st_mode);
    const auto size = isRegular ? static_cast<size_t> (status.st_size) : 0;
    void* address = nullptr;
    if (size > 0)
        address = ::mmap (nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close (fd);

    if (! isRegular || address == MAP_FAILED)
        return nullptr;
    return std::unique_ptr<RegularFileMapping> (new RegularFileMapping (address, size));
}

RegularFileMapping::~RegularFileMapping()
{
    if (data != nullptr)
        ::munmap (data, size);
}

bool isRegularFile (const juce::File& file)
{
    struct stat status
    {
    };
    return ::stat (file.getFullPathName().toRawUTF8(), &status) == 0 && S_ISREG (status.st_mode);
}
} // namespace tolvin
