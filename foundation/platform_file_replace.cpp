#include "foundation/platform_file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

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
} // namespace

// Linux form of the replace operation: rename(2) swaps the directory entry in
// one step, so the target is never missing or half written.
bool replaceFileWithTemporary (const juce::File& temporary, const juce::File& target)
{
    const auto temporaryPath = temporary.getFullPathName().toStdString();
    const auto targetPath = target.getFullPathName().toStdString();

    struct stat targetStatus
    {
    };
    if (::stat (targetPath.c_str(), &targetStatus) == 0 && S_ISREG (targetStatus.st_mode))
        ::chmod (temporaryPath.c_str(), targetStatus.st_mode & 07777);

    if (std::rename (temporaryPath.c_str(), targetPath.c_str()) != 0)
        return false;

    syncFolder (target.getParentDirectory());
    return true;
}
} // namespace tolvin
