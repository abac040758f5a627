// Writes one file atomically again and again, so that several writer
// processes (and a reader) can be raced on one target from outside.
//
//   tolvin-write-probe TARGET LABEL COUNT
//
// Write i holds the line "LABEL i SIZE" and then filler up to SIZE bytes in
// all, SIZE growing with i, so that a reader can tell a whole file from a part.
// Exits with 1 when any write failed, naming the first few failures.
#include "foundation/atomic_file_write.h"

#include <iostream>
#include <string>

namespace
{
constexpr int usageError = 2;
constexpr int reportedFailures = 5;

std::string contentOf (const std::string& label, int index)
{
    const auto size = 1'000 + (index % 64) * 1'000;
    auto content = label + " " + std::to_string (index) + " " + std::to_string (size) + "\n";
    content.resize (static_cast<size_t> (size), 'x');
    return content;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: tolvin-write-probe TARGET LABEL COUNT\n";
        return usageError;
    }

    const juce::File target (juce::String::fromUTF8 (argv[1]));
    const std::string label = argv[2];
    const int count = std::stoi (argv[3]);

    int failures = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto result =
            tolvin::writeTextFileAtomically (target, juce::String::fromUTF8 (contentOf (label, i).c_str()));
        if (result.failed() && ++failures <= reportedFailures)
            std::cerr << "tolvin-write-probe: " << label << " write " << i << ": " << result.getErrorMessage() << "\n";
    }

    if (failures > 0)
        std::cerr << "tolvin-write-probe: " << label << ": " << failures << " of " << count << " writes failed\n";
    return failures == 0 ? 0 : 1;
}
