/*
 * Runs the JSON reader and writer on real files in a temporary folder that each test makes for
 * itself. The reading tests look at the two outcomes of the returned variant, a document or an
 * error text, and include inputs that must be refused before they are read. The writing tests
 * compare the file's text byte for byte, since its exact form is part of what callers rely on.
 */
#include "foundation/json_file.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
using tolvin::test::TempFolder;

// Gives an empty string when the result holds a document. A comparison with a non-empty text
// therefore also proves that the read failed.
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
    // These are the system's own messages for the two failures, so they tell a missing file from a
    // folder. Both would otherwise look like an empty or broken document.
    EXPECT_EQ (errorOf (tolvin::readJsonFile (temp / "missing.json")), "No such file or directory");
    EXPECT_EQ (errorOf (tolvin::readJsonFile (temp.get())), "Is a directory");
}

// A FIFO would block the reader for ever (the library refresh holds the
// machine-wide lock meanwhile), and /dev/zero would be read until memory ran out.
TEST (ReadJsonFile, RefusesWhatIsNoRegularFileWithoutWaiting)
{
    TempFolder temp;
    const auto fifo = temp / "fifo.json";
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (errorOf (tolvin::readJsonFile (fifo)), "Not a regular file");

    const auto link = temp / "zero.json";
    // The link itself is no device, so the check has to look at what the path leads to.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (link, true));
    EXPECT_EQ (errorOf (tolvin::readJsonFile (link)), "Not a regular file");
}

TEST (ReadJsonFile, RefusesADocumentNestedDeeperThanAnyOfOurs)
{
    TempFolder temp;
    const auto file = temp / "deep.json";
    // The brackets balance, so the text is valid JSON and only its depth can be the reason for
    // refusal.
    ASSERT_TRUE (file.replaceWithText (std::string (200'000, '[') + std::string (200'000, ']')));
    EXPECT_EQ (errorOf (tolvin::readJsonFile (file)), "nested deeper than 128 levels");

    // Exactly 128 levels are still accepted, which fixes the limit as inclusive. Compact output
    // repeats the input, so the comparison also shows that no level was lost.
    const auto nested = std::string (128, '[') + std::string (128, ']');
    ASSERT_TRUE (file.replaceWithText (nested));
    const auto result = tolvin::readJsonFile (file);
    ASSERT_TRUE (std::holds_alternative<nlohmann::json> (result)) << errorOf (result);
    EXPECT_EQ (std::get<nlohmann::json> (result).dump(), nested);
}

TEST (ReadJsonFile, ReportsTheParsersTextForTextThatIsNotJson)
{
    TempFolder temp;
    // An empty file counts as broken and does not give a null document. Only the parser's error
    // tag is compared, because the rest of its text depends on the content and the position.
    for (const auto* content : { "", "{ \"open\": ", "not json" })
    {
        const auto file = temp / "broken.json";
        ASSERT_TRUE (file.replaceWithText (content));
        EXPECT_TRUE (errorOf (tolvin::readJsonFile (file)).contains ("parse_error")) << content;
    }
}
} // namespace

namespace
{
// The preference files are compared and merged by other programs as text, so
// the form is fixed: no spaces, keys in byte order, the whole file each time.
TEST (WriteJsonFile, WritesCompactlyWithSortedKeysOverTheWholeFile)
{
    TempFolder temp;
    const auto file = temp / "apps/prefs.json";
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    // The old text is longer than the new one, so writing over it without cutting the file would
    // leave a tail behind.
    ASSERT_TRUE (file.replaceWithText (R"({"old": "a much longer text than the new document holds"})"));

    // The keys arrive unsorted at both levels. In byte order "_" comes before "a", and upper-case
    // "Z" before "z", which an order that ignores case would not guarantee.
    const auto document = nlohmann::json::parse (R"({ "b": [1, {"z": null, "Z": true}], "a": "x y", "_": 1.5 })");
    ASSERT_TRUE (tolvin::writeJsonFile (file, document).wasOk());

    EXPECT_EQ (file.loadFileAsString(), R"({"_":1.5,"a":"x y","b":[1,{"Z":true,"z":null}]})");
}

TEST (WriteJsonFile, TextThatIsNotUtf8IsReplacedAndAnEmptyPathFails)
{
    TempFolder temp;
    const auto file = temp / "prefs.json";

    // The byte 0xff never occurs in UTF-8, and the library's default output throws on it. Here the
    // write has to succeed, with the replacement character EF BF BD in its place. The literal is
    // split because a "b" directly after \xff would be read as another hex digit.
    ASSERT_TRUE (tolvin::writeJsonFile (file, { { "name", "a\xff"
                                                          "b" } })
                     .wasOk());
    EXPECT_EQ (file.loadFileAsString(), juce::String::fromUTF8 ("{\"name\":\"a\xef\xbf\xbd"
                                                                "b\"}"));

    EXPECT_EQ (tolvin::writeJsonFile (juce::File(), nlohmann::json::object()).getErrorMessage(), "Invalid file");
}
} // namespace
