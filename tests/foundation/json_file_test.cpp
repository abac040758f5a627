#include "foundation/json_file.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

namespace
{
using tolvin::test::TempFolder;

juce::String errorOf (const tolvin::JsonOrError& result)
{
    const auto* error = std::get_if<juce::String> (&result);
    return error != nullptr ? *error : juce::String();
}

TEST (ReadJsonFile, ParsesTheWholeFile)
{
    TempFolder temp;
    const auto file = temp / "prefs.json";
    ASSERT_TRUE (file.replaceWithText (R"({ "version": "1.4.0", "tiers": [1, 2] })"));

    const auto result = tolvin::readJsonFile (file);

    ASSERT_TRUE (std::holds_alternative<nlohmann::json> (result)) << errorOf (result);
    const auto& json = std::get<nlohmann::json> (result);
    EXPECT_EQ (json.at ("version"), "1.4.0");
    EXPECT_EQ (json.at ("tiers"), nlohmann::json::array ({ 1, 2 }));
}

TEST (ReadJsonFile, ReportsTheFileSystemsTextForAFileThatCannotBeRead)
{
    TempFolder temp;
    EXPECT_EQ (errorOf (tolvin::readJsonFile (temp / "missing.json")), "No such file or directory");
    EXPECT_EQ (errorOf (tolvin::readJsonFile (temp.get())), "Is a directory");
}

TEST (ReadJsonFile, ReportsTheParsersTextForTextThatIsNotJson)
{
    TempFolder temp;
    for (const auto* content : { "", "{ \"open\": ", "not json" })
    {
        const auto file = temp / "broken.json";
        ASSERT_TRUE (file.replaceWithText (content));
        EXPECT_TRUE (errorOf (tolvin::readJsonFile (file)).contains ("parse_error")) << content;
    }
}
} // namespace
