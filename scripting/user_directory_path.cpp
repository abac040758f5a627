#include "scripting/user_directory_path.h"

#include "foundation/file_helpers.h"

namespace tolvin
{
juce::File resolveUserPath (const juce::File& userDirectory, const juce::String& path)
{
    return userDirectory.getChildFile (path);
}

bool liesInsideUserDirectory (const juce::File& file, const juce::File& userDirectory)
{
    if (userDirectory == juce::File() || file == juce::File())
        return false;
    const auto real = weaklyCanonicalPath (file);
    const auto realFolder = weaklyCanonicalPath (userDirectory);
    return real && realFolder && isInside (*real, *realFolder);
}

bool isUserDirectory (const juce::File& folder, const juce::File& userDirectory)
{
    if (userDirectory == juce::File())
        return false;
    const auto real = weaklyCanonicalPath (folder);
    const auto realDirectory = weaklyCanonicalPath (userDirectory);
    return real && realDirectory && *real == *realDirectory;
}
} // namespace tolvin
