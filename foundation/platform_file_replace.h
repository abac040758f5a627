#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <system_error>

namespace tolvin
{
/** Puts the closed, fully written temporary file in the target's place in one
    step, keeping the target's permissions when it exists (unless told not to,
    when the temporary file's own stay); the temporary file is consumed.
    Readers see the old target or the new one, never neither. */
bool replaceFileWithTemporary (const juce::File& temporary, const juce::File& target, bool keepTargetMode = true);

/** A buffered stream on a file that createNewFile made. Destroying it without
    close() drops what is buffered and closes the file unsynced. */
class NewFileOutputStream : public juce::OutputStream
{
public:
    /** Writes what is buffered, puts the file's content on the disk and closes
        the file. Returns true when every write since the file was made succeeded. */
    virtual bool close() = 0;
};

/** Makes the file, which must not exist in any form (a link at its name is
    never followed), and opens it for writing through a buffer of bufferBytes;
    readable by everyone (0644 less the umask) unless ownerOnly (0600).
    Returns null with the reason in error (file_exists when the name is taken). */
std::unique_ptr<NewFileOutputStream> createNewFile (const juce::File& file, size_t bufferBytes, std::error_code& error,
                                                    bool ownerOnly = false);
} // namespace tolvin
