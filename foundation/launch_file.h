#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tolvin
{
/** A started program's process ID, or the error of a start that failed (pid 0). */
struct SpawnedProgram
{
    pid_t pid = 0;
    int error = 0;
};

/** Starts the program of the argument vector (its first word looked up in PATH
    when searchPath is set) with every signal at its default and none blocked,
    keeping only standard input, output and error of this process's descriptors,
    the first two on /dev/null when asked. No shell reads the words. The caller
    must reap the process. */
SpawnedProgram spawnProgram (const std::vector<std::string>& argumentVector, bool searchPath,
                             bool standardInputAndOutputToNull);

/** Starts a program with the arguments, or opens a document (a file that is not
    executable) with its default application, which takes no arguments; does not
    wait and shows no window. The arguments reach the program one by one, exactly
    as given: no shell ever reads them. Returns
    nothing on success, else the platform's error code (2 when the file is
    missing or is a folder, without starting anything). */
std::optional<std::int32_t> launchFile (const juce::File& file, const juce::StringArray& arguments);

/** Hands a URL to the desktop's default handler as one argument, exactly as given
    (no shell reads it); does not wait. A text that is empty or starts with '-'
    (it would read as an option) is refused with EINVAL. Returns nothing on
    success, else the platform's error code. */
std::optional<std::int32_t> launchUrl (const juce::String& url);
} // namespace tolvin
