#include "foundation/known_folders.h"

#include "foundation/platform_known_folders.h"

namespace tolvin
{
namespace
{
    constexpr const char* makerFolderName = "Tolvin";
    constexpr const char* logsFolderName = "logs";
} // namespace

juce::File childOfFolder (const juce::File& folder, const juce::String& name)
{
    return folder == juce::File() ? juce::File() : folder.getChildFile (name);
}

juce::File getUserAppDataDirectory()
{
    return childOfFolder (getKnownFolder (KnownFolder::localAppData), makerFolderName);
}

juce::File getCommonAppDataDirectory()
{
    return childOfFolder (getKnownFolder (KnownFolder::commonAppData), makerFolderName);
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
    return childOfFolder (childOfFolder (getUserAppDataDirectory(), logsFolderName), applicationId);
}
} // namespace tolvin
