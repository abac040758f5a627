#pragma once

#include <juce_core/juce_core.h>

namespace tolvin::test
{
/** A fresh folder below the system's temporary folder, deleted with its
    contents when the object goes. */
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();

    const juce::File& get() const noexcept { return folder; }
    juce::File operator/ (const juce::String& relative) const { return folder.getChildFile (relative); }

private:
    juce::File folder;
    JUCE_DECLARE_NON_COPYABLE (TempFolder)
};
} // namespace tolvin::test
