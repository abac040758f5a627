#pragma once

#include <juce_core/juce_core.h>

namespace tolvin
{
/** The system folders the program keeps its data under. */
enum class KnownFolder
{
    localAppData,    ///< per-user application data
    commonAppData,   ///< machine-wide application data
    commonDocuments, ///< documents shared by the machine's users
    userMusic,       ///< the user's music
    temporary        ///< the user's own folder for files that may go at any time
};

/** The system's path of the folder, asked afresh on every call; an empty
    juce::File when the system cannot give it. */
juce::File getKnownFolder (KnownFolder folder);
} // namespace tolvin
