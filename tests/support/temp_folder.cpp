#include "tests/support/temp_folder.h"

namespace tolvin::test
{
TempFolder::TempFolder()
    : folder (
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tolvin-test-", "", false))
{
    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}
} // namespace tolvin::test
