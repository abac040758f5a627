#pragma once

#include <juce_core/juce_core.h>

namespace tolvin::test
{
/** A named pipe made at a path, for tests of code that must refuse special
    files: opening it to read blocks until a writer comes. */
class Fifo
{
public:
    /** Makes the pipe; the path's folder must exist and the path must be free. */
    explicit Fifo (const juce::File& path);

    const juce::File& get() const noexcept { return file; }

    /** Opens the pipe for writing and closes it again, so that a reader
        blocked in open() goes on and reads the end of the file. */
    void releaseReaders() const;

private:
    juce::File file;
};
} // namespace tolvin::test
