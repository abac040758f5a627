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
    if (folder == juce::File())
        return {};
    // Joined as written: juce::File::getChildFile takes a name that starts with
    // "~" (or "/") for a home folder (or the root), which would lead a name
    // from outside out of the folder.
    const auto path = folder.getFullPathName();
    return juce::File (path.endsWithChar ('/') ? path + name : path + "/" + name);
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
