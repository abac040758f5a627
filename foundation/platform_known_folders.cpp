#include "foundation/platform_known_folders.h"

#include <cstdlib>

namespace tolvin
{
namespace
{
    // Our own overrides come first, so that tests and sandboxes never touch the real home.
    constexpr const char* localAppDataOverride = "TOLVIN_LOCAL_APP_DATA_DIR";
    constexpr const char* commonAppDataOverride = "TOLVIN_COMMON_APP_DATA_DIR";
    constexpr const char* documentsOverride = "TOLVIN_DOCUMENTS_DIR";
    constexpr const char* musicOverride = "TOLVIN_MUSIC_DIR";
    constexpr const char* temporaryOverride = "TOLVIN_TEMP_DIR";

    constexpr const char* machineWideDataFolder = "/var/lib";

    // XDG ignores relative paths in its variables; so do we.
    juce::File folderFromEnvironment (const char* name)
    {
        const char* value = std::getenv (name);
        if (value == nullptr || ! juce::File::isAbsolutePath (juce::String::fromUTF8 (value)))
            return {};
        return juce::File (juce::String::fromUTF8 (value));
    }

    juce::File firstOf (std::initializer_list<juce::File> candidates)
    {
        for (const auto& candidate : candidates)
            if (candidate != juce::File())
                return candidate;
        return {};
    }

    juce::File home()
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    }

    juce::File inHome (const char* relativePath)
    {
        return home() == juce::File() ? juce::File() : home().getChildFile (relativePath);
    }

    // Without a home JUCE reads "~/Music" as "/Music", a folder at the root.
    juce::File userFolder (juce::File::SpecialLocationType type)
    {
        return home() == juce::File() ? juce::File() : juce::File::getSpecialLocation (type);
    }
} // namespace

// Linux form of the known folders: the XDG base folder for application data
// and the XDG user folders (the variable, else user-dirs.dirs, else the usual
// name in the home folder). The temporary folder is the XDG cache folder rather
// than /tmp: it belongs to the user, so no other user can put a folder of the
// same name there first.
juce::File getKnownFolder (KnownFolder folder)
{
    switch (folder)
    {
        case KnownFolder::localAppData:
            return firstOf ({ folderFromEnvironment (localAppDataOverride), folderFromEnvironment ("XDG_DATA_HOME"),
                              inHome (".local/share") });
        case KnownFolder::commonAppData:
            return firstOf ({ folderFromEnvironment (commonAppDataOverride), juce::File (machineWideDataFolder) });
        case KnownFolder::commonDocuments:
            return firstOf ({ folderFromEnvironment (documentsOverride), folderFromEnvironment ("XDG_DOCUMENTS_DIR"),
                              userFolder (juce::File::userDocumentsDirectory) });
        case KnownFolder::userMusic:
            return firstOf ({ folderFromEnvironment (musicOverride), folderFromEnvironment ("XDG_MUSIC_DIR"),
                              userFolder (juce::File::userMusicDirectory) });
        case KnownFolder::temporary:
            return firstOf ({ folderFromEnvironment (temporaryOverride), folderFromEnvironment ("XDG_CACHE_HOME"),
                              inHome (".cache") });
    }
    return {};
}
} // namespace tolvin
