#include "tests/support/temp_folder.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>

namespace tolvin::test
{
namespace
{
    // mkdtemp makes the folder under a fresh name in one step: test processes that
    // run side by side never share a folder, as they could when each picked the
    // first free name and then made it.
    juce::File makeUniqueFolder()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("tolvin-test-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        if (::mkdtemp (pattern.data()) == nullptr)
            throw std::runtime_error ("Cannot make a temporary folder like " + pattern);
        return juce::File (juce::String::fromUTF8 (pattern.c_str()));
    }
} // namespace

TempFolder::TempFolder() : folder (makeUniqueFolder()) {}

TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}
} // namespace tolvin::test
