/*
 * Guards three lists of identifier texts and the constants that go with them. The lists are
 * checked for size, duplicates and the entries at their ends, and a sample of constants for text
 * and for sharing JUCE's string pool. Adding or removing a name means changing the expected count
 * here as well.
 */
#include "foundation/error_code_identifiers.h"
#include "foundation/identifiers.h"
#include "foundation/vesk_identifiers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
// Building std::string makes the set compare contents; a set of char pointers would take equal
// texts at different addresses for distinct ones.
template <typename Texts>
std::set<std::string> distinct (const Texts& texts)
{
    return { std::begin (texts), std::end (texts) };
}

TEST (Identifiers, ListsHoldTheirNamesOnceEach)
{
    EXPECT_EQ (tolvin::ids::allTexts.size(), 569u);
    EXPECT_EQ (tolvin::veskIds::allTexts.size(), 62u);
    EXPECT_EQ (tolvin::errorCodeIds::allTexts.size(), 24u);

    // A repeated text shrinks the set, so equal sizes mean that there are no duplicates.
    EXPECT_EQ (distinct (tolvin::ids::allTexts).size(), tolvin::ids::allTexts.size());
    EXPECT_EQ (distinct (tolvin::veskIds::allTexts).size(), tolvin::veskIds::allTexts.size());
    EXPECT_EQ (distinct (tolvin::errorCodeIds::allTexts).size(), tolvin::errorCodeIds::allTexts.size());
}

TEST (Identifiers, ConstantsArePooledWithTheirTexts)
{
    using namespace tolvin;
    // The text need not match the constant's name: objectName holds "__objectName".
    const struct
    {
        const juce::Identifier& constant;
        const char* text;
    } cases[] = {
        { ids::App, "App" },
        { ids::objectName, "__objectName" },
        { ids::objectId, "__objectId" },
        { ids::Q, "Q" },
        { ids::frequency1, "frequency1" },
        { ids::mode32, "mode32" },
        { ids::sideIn, "sideIn" },
        { veskIds::installStatus, "installStatus" },
        { veskIds::isFindingExistingContent, "isFindingExistingContent" },
        { errorCodeIds::Install_PrivelegeDenied, "Install_PrivelegeDenied" },
        { errorCodeIds::Uninstall_PrivelegeDenied, "Uninstall_PrivelegeDenied" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.constant.toString(), c.text);
        // Pooled: an identifier made from the same text shares the pointer.
        EXPECT_EQ (c.constant.getCharPointer().getAddress(), juce::Identifier (c.text).getCharPointer().getAddress());
    }
}

TEST (Identifiers, ListsKeepHeaderOrder)
{
    using namespace tolvin;
    EXPECT_STREQ (ids::allTexts.front(), "App");
    EXPECT_STREQ (ids::allTexts.back(), "sideIn");
    EXPECT_STREQ (veskIds::allTexts.front(), "vesk");
    EXPECT_STREQ (errorCodeIds::allTexts.front(), "Unknown");
    EXPECT_STREQ (errorCodeIds::allTexts.back(), "Uninstall_UserCancelledElevation");
}
} // namespace
