/*
 * Checks the kind, owner and write permission of the folders from the helper's own up to the root,
 * then of the trust folder and its two files. The first problem found ends the check and is
 * returned as text.
 */
#include "helper/root_owned_layout.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tolvin
{
namespace
{
    std::optional<std::string> findProblem (const juce::File& file, uid_t owner, bool folder)
    {
        const auto path = file.getFullPathName().toStdString();
        struct stat status
        {
        };
        // lstat describes the entry itself; stat would follow a link, and the link test below
        // could never be true.
        if (::lstat (path.c_str(), &status) != 0)
            return path + ": " + std::strerror (errno);
        if (S_ISLNK (status.st_mode))
            return path + " is a symbolic link";
        if (folder ? ! S_ISDIR (status.st_mode) : ! S_ISREG (status.st_mode))
            return path + (folder ? " is not a folder" : " is not a regular file");
        if (status.st_uid != owner)
            return path + " belongs to user " + std::to_string (status.st_uid);

        const bool othersMayWrite = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        const bool sticky = folder && (status.st_mode & S_ISVTX) != 0;
        // A folder with mode 1777 passes and one with 0775 fails. On a file the sticky bit does
        // not count.
        if (othersMayWrite && ! sticky)
            return path + " is writable by others";
        return std::nullopt;
    }
} // namespace

std::optional<std::string> findUntrustedLayoutPart (const juce::File& helperFolder, const CodeSignatureTrust& trust,
                                                    uid_t owner)
{
    std::vector<juce::File> folders;
    // The loop ends before the root, which is added by hand below, so a helper folder that is the
    // root still gets checked.
    for (auto folder = helperFolder; ! folder.isRoot(); folder = folder.getParentDirectory())
        folders.push_back (folder);
    folders.push_back (juce::File ("/"));
    folders.push_back (trust.getFolder());

    for (const auto& folder : folders)
        if (auto problem = findProblem (folder, owner, true))
            return problem;

    for (const auto& file : { trust.getAnchorFile(), trust.getSignersFile() })
        if (auto problem = findProblem (file, owner, false))
            return problem;

    return std::nullopt;
}
} // namespace tolvin
