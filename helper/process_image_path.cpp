/*
 * Finds the executable a process runs by reading its /proc link, then checks that the path read
 * still leads to the very file that is running. A failing step ends the search at once with an
 * error code and its own description.
 */
#include "helper/process_image_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace tolvin
{
namespace
{
    ProcessImagePath failure (int errorCode, std::string step)
    {
        return { {}, errorCode, std::move (step) };
    }
} // namespace

ProcessImagePath getProcessImagePath (pid_t processId)
{
    const auto link = "/proc/" + std::to_string (processId) + "/exe";

    std::string target (4096, '\0');
    const auto length = ::readlink (link.c_str(), target.data(), target.size());
    if (length < 0)
        return failure (errno, "reading the process's executable link");
    // readlink does not report a cut text, so a result that fills the buffer may be incomplete:
    // 4095 bytes pass, 4096 fail.
    if (static_cast<size_t> (length) == target.size())
        return failure (ENAMETOOLONG, "reading the process's executable link");
    target.resize (static_cast<size_t> (length));

    // The link itself reaches the running file even once its path is gone;
    // the path must still lead to that same file.
    struct stat running
    {
    };
    if (::stat (link.c_str(), &running) != 0)
        return failure (errno, "opening the process's executable");

    struct stat atPath
    {
    };
    // Device and inode together identify a file, so another file put at the old path does not
    // match.
    if (target.empty() || target.front() != '/' || ::stat (target.c_str(), &atPath) != 0
        || atPath.st_dev != running.st_dev || atPath.st_ino != running.st_ino)
        return failure (ENOENT, "finding the running executable at its path (deleted or replaced)");

    return { juce::File (juce::String::fromUTF8 (target.data(), static_cast<int> (target.size()))), 0, {} };
}
} // namespace tolvin
