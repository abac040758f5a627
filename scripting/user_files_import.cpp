/*
 * Copies picked files into a folder of the user directory in stages: the target is checked and
 * made, then the sources are checked, and only then does copying start. A refusal before copying
 * returns at once with nothing imported, though the target folder may have been made by then.
 * During copying a failure no longer ends the loop, so one result can hold both imported paths and
 * a message.
 */
#include "scripting/user_files_import.h"

#include "foundation/file_helpers.h"
#include "scripting/user_directory_path.h"

#include <filesystem>
#include <system_error>

namespace tolvin
{
namespace
{
    /** Whether both name one existing file, whatever their paths. Copying a file onto
        itself would delete it first. */
    bool isSameFile (const juce::File& a, const juce::File& b)
    {
        // The overload with an error code gives false instead of throwing when the destination
        // does not exist yet, so a new file goes on to be copied.
        std::error_code error;
        return a == b
               || std::filesystem::equivalent (a.getFullPathName().toStdString(), b.getFullPathName().toStdString(),
                                               error);
    }
} // namespace

UserFilesImport importUserFiles (const juce::File& targetFolder, const juce::File& userDirectory,
                                 const juce::Array<juce::File>& chosen)
{
    const auto reportPath = [&] (const juce::File& file) { return file.getRelativePathFrom (userDirectory); };

    // Comes before the folder is made, so a refused target leaves no new folder outside the user
    // directory.
    if (! isUserDirectory (targetFolder, userDirectory) && ! liesInsideUserDirectory (targetFolder, userDirectory))
        return { {}, "Target folder '" + reportPath (targetFolder) + "' invalid: outside user documents directory" };

    // An existing file of that name also "succeeds" at being made.
    if (createDirectoryRecursively (targetFolder).failed() || ! targetFolder.isDirectory())
        return { {}, "Can't create directory: " + targetFolder.getFullPathName() };

    for (const auto& file : chosen)
        if (! file.existsAsFile())
            return { {}, "Can't copy missing file: " + file.getFileName() };

    UserFilesImport result;
    const auto fail = [&result] (juce::String message)
    {
        if (! result.failure)
            result.failure = std::move (message);
    };
    for (const auto& file : chosen)
    {
        const auto destination = targetFolder.getChildFile (file.getFileName());
        if (isSameFile (destination, file))
            result.imported.add (reportPath (destination));
        else if (destination.isDirectory())
            fail ("Target '" + reportPath (destination) + "' is a directory and cannot be overwritten with a file");
        else if (file.copyFileTo (destination))
            result.imported.add (reportPath (destination));
        else
            fail ("Can't copy file: " + destination.getFullPathName());
    }
    return result;
}
} // namespace tolvin
