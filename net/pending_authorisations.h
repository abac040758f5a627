#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <string_view>

namespace tolvin
{
/** The file of the authorisations opened in the browser and not yet answered:
    a line per authorisation, its state immediately followed by its code
    verifier. Lines are only appended; the whole file goes once tokens arrive.
    It is private to the user: the file is made 0600 in a 0700 folder. */
class PendingAuthorisations
{
public:
    explicit PendingAuthorisations (juce::File pendingFile) : file (std::move (pendingFile)) {}

    /** Appends the line, making the file and its folders first; a failure
        records nothing (the redirect is then not accepted). */
    void record (std::string_view state, std::string_view verifier) const;

    /** The verifier of the line whose state (its first 64 characters) equals
        the given state exactly; none for any other state or an empty verifier. */
    std::optional<std::string> findVerifier (std::string_view state) const;

    void remove() const { file.deleteFile(); }

    const juce::File& getFile() const noexcept { return file; }

private:
    juce::File file;
};
} // namespace tolvin
