#include "scripting/user_directory_path.h"

#include "foundation/file_helpers.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace tolvin
{
namespace
{
    /** The path with every link of its existing part resolved and the rest
        normalised, or nothing when the system cannot say. */
    std::optional<std::filesystem::path> realPath (const juce::File& file)
    {
        std::error_code error;
        auto path = std::filesystem::weakly_canonical (file.getFullPathName().toStdString(), error);
        if (error)
            return std::nullopt;
        return path;
    }
} // namespace

juce::File resolveUserPath (const juce::File& userDirectory, const juce::String& path)
{
    return userDirectory.getChildFile (path);
}

bool liesInsideUserDirectory (const juce::File& file, const juce::File& userDirectory)
{
    if (userDirectory == juce::File() || file == juce::File())
        return false;
    const auto real = realPath (file);
    const auto realFolder = realPath (userDirectory);
    return real && realFolder && isInside (*real, *realFolder);
}
} // namespace tolvin
