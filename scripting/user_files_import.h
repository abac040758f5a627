#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tolvin
{
/** What an import of chosen files into a folder of the user directory did. */
struct UserFilesImport
{
    /** The files imported, in order, each as its path relative to the user directory. */
    juce::StringArray imported;
    /** The first failure's message; nothing when every file was imported. */
    std::optional<juce::String> failure;
};

/** Copies the chosen files into targetFolder, which must be the user directory
    or lie inside it (by real path), making it when missing. A chosen file that
    does not exist stops the import before anything is copied. A file already at
    its destination (by any path) counts as imported uncopied; a destination that
    is a folder fails and the import goes on with the next file; an existing
    destination file is replaced. */
UserFilesImport importUserFiles (const juce::File& targetFolder, const juce::File& userDirectory,
                                 const juce::Array<juce::File>& chosen);
} // namespace tolvin
