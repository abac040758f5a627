#include "scripting/save_location.h"

#include "foundation/file_helpers.h"
#include "scripting/user_directory_path.h"

namespace tolvin
{
std::optional<MediaFileResult> checkSaveLocation (const juce::String& path, const juce::File& userDirectory)
{
    if (path.isEmpty())
        return MediaFileResult::loggedFailure ("Path is an empty string.");
    if (userDirectory == juce::File())
        return MediaFileResult::loggedFailure ("Can't obtain save location.");

    const auto target = resolveUserPath (userDirectory, path);
    const auto parent = target.getParentDirectory();
    if (! liesInsideUserDirectory (target, userDirectory))
        return MediaFileResult::loggedFailure ("File invalid: outside user documents directory.");
    if (userDirectory.existsAsFile())
        return MediaFileResult::loggedFailure ("Can't create user directory: " + userDirectory.getFullPathName());

    if (const auto made = createDirectoryRecursively (parent); made.failed())
        return MediaFileResult::loggedFailure ("Can't create directory: " + parent.getRelativePathFrom (userDirectory)
                                               + "\n" + made.getErrorMessage());

    // Proves that the file can be made there, then takes the probe away again:
    // the writers put the content in place whole, and a save that must not
    // overwrite would otherwise find its own empty probe.
    const bool existed = target.exists();
    if (const auto made = createParentDirectory (target); made.failed())
        return MediaFileResult::loggedFailure ("Can't create file: " + path + "\n" + made.getErrorMessage());
    if (! existed)
        target.deleteFile();
    return std::nullopt;
}
} // namespace tolvin
