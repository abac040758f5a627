#include "foundation/known_folders.h"

#include "foundation/platform_known_folders.h"

namespace tolvin
{
namespace
{
    constexpr const char* makerFolderName = "Tolvin";
    constexpr const char* logsFolderName = "logs";

    // A folder the system cannot give stays empty rather than becoming a
    // folder at the root of the file system.
    juce::File childOf (const juce::File& base, const juce::String& name)
    {
        return base == juce::File() ? juce::File() : base.getChildFile (name);
    }
} // namespace

juce::File getUserAppDataDirectory()
{
    return childOf (getKnownFolder (KnownFolder::localAppData), makerFolderName);
}

juce::File getCommonAppDataDirectory()
{
    return childOf (getKnownFolder (KnownFolder::commonAppData), makerFolderName);
}

juce::File getCommonDocumentsDirectory()
{
    return getKnownFolder (KnownFolder::commonDocuments);
}

juce::File getUserMusicDirectory()
{
    return getKnownFolder (KnownFolder::userMusic);
}

juce::File getTemporaryDirectory()
{
    return getKnownFolder (KnownFolder::temporary);
}

juce::File getLogDirectory (const juce::String& applicationId)
{
    return childOf (childOf (getUserAppDataDirectory(), logsFolderName), applicationId);
}
} // namespace tolvin
