#pragma once

#include <juce_core/juce_core.h>

namespace tolvin
{
/** The maker's folder "Tolvin" in the user's local application data; creates nothing. */
juce::File getUserAppDataDirectory();

/** The maker's folder "Tolvin" in the machine-wide application data; creates nothing. */
juce::File getCommonAppDataDirectory();

/** The shared documents folder itself (the base of default content folders); creates nothing. */
juce::File getCommonDocumentsDirectory();

/** The user's music folder itself (the base of default user-file folders); creates nothing. */
juce::File getUserMusicDirectory();

/** The user's own folder for temporary files (the product keeps a folder of its
    own inside it); per user, so another user cannot have made that folder first.
    Creates nothing. */
juce::File getTemporaryDirectory();

/** The file the relative path names below the folder, joined as written: a
    leading "~" or "/" is part of a name there, never the home folder or the
    root. Empty when the folder is, so a folder the system cannot name never
    turns into one at the file system's root. */
juce::File childOfFolder (const juce::File& folder, const juce::String& name);

/** The folder "logs", then the application id, in the maker's per-user folder; creates nothing. */
juce::File getLogDirectory (const juce::String& applicationId);
} // namespace tolvin
