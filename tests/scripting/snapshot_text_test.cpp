/*
 * Checks how snapshot text is split into metadata, project info and script state, and that
 * formatted text goes back through the same parser. Inputs fall into two parameterised suites by
 * whether they begin with the header tag; both read the captured log, one for the absence of the
 * missing-header error and one for its presence. Sections come back as optional views, so helpers
 * turn them and the expected literals into optional strings, which keeps an absent section
 * distinct from an empty one. The last test pins the written text exactly.
 */
#include "scripting/snapshot_text.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace
{
using namespace tolvin;

// Must match the parser's message word for word. The section tests only check that it is absent,
// so it is the header tests that notice a changed wording.
constexpr auto missingHeader = "Tolvin state format not recognised: missing header tag.";

/** Absent sections are null. */
struct ParseCase
{
    // Becomes the last part of the test's name, so it must be unique in the list and hold only
    // letters, digits and underscores.
    const char* name;
    const char* text;
    const char* metadata;
    const char* projectInfo;
    const char* scriptState;
};

// GoogleTest finds this by argument-dependent lookup and names the case in a failure instead of
// dumping the struct's bytes.
void PrintTo (const ParseCase& c, std::ostream* out)
{
    *out << c.name;
}

// The null check comes first because building a std::string from a null pointer is undefined. An
// empty literal gives a present, empty section.
std::optional<std::string> expected (const char* section)
{
    return section == nullptr ? std::nullopt : std::optional<std::string> (section);
}

// A view converts to std::string only explicitly, hence the spelled-out construction.
std::optional<std::string> copied (const std::optional<std::string_view>& section)
{
    return section ? std::optional<std::string> (*section) : std::nullopt;
}

class SnapshotTextParsing : public ::testing::TestWithParam<ParseCase>
{
protected:
    test::LuaLogCapture log;
};

TEST_P (SnapshotTextParsing, FindsEachSectionBetweenItsMarkersWithoutTheWhiteSpaceAroundIt)
{
    // The sections are views, so the text stays in a named string that outlives the comparisons
    // below.
    const std::string text = GetParam().text;
    const auto sections = parseSnapshotText (text);
    EXPECT_EQ (copied (sections.metadata), expected (GetParam().metadata));
    EXPECT_EQ (copied (sections.projectInfo), expected (GetParam().projectInfo));
    EXPECT_EQ (copied (sections.scriptState), expected (GetParam().scriptState));
    // Missing sections are no header error: the bare tag gives three nulls and still must not log
    // this.
    EXPECT_FALSE (log.contains (missingHeader));
}

// White space is trimmed from both ends of the first two sections but only from the start of the
// script state, so "\n\n \n {s=3}\n\n" gives "{s=3}\n\n". An empty metadata or project info
// section is present as "", while a script state of nothing but white space is null. Without the
// project info marker, the metadata runs to the end and overlaps the script state, which is still
// found.
INSTANTIATE_TEST_SUITE_P (
    Texts, SnapshotTextParsing,
    ::testing::Values (
        ParseCase { "AsWritten",
                    "--** Tolvin snapshot 0.7.6 **--\n--** Metadata: **--\n{m=1}\n\n,--** Project info: **--\n"
                    "{name=\"n\"}\n\n,--** Script state: **--\n{s=1}\n",
                    "{m=1}", "{name=\"n\"}", "{s=1}\n" },
        ParseCase { "ExtraBlankLinesAndSpaces",
                    "--** Tolvin snapshot 0.7.6 **--\n\n--** Metadata: **--  \n\n\t{m=1} \n\n\n \r\n"
                    ",--** Project info: **--\n\n  {p=2}\n\n\n\n,--** Script state: **--\n\n \n {s=3}\n\n",
                    "{m=1}", "{p=2}", "{s=3}\n\n" },
        ParseCase { "AnotherVersion",
                    "--** Tolvin snapshot 12.0-beta **--\n--** Metadata: **--\n1\n\n,--** Project info: **--\n2"
                    "\n\n,--** Script state: **--\n3\n",
                    "1", "2", "3\n" },
        ParseCase { "NoKindWord",
                    "--** Tolvin 1.0 **--\n--** Metadata: **--\n1\n\n,--** Project info: **--\n2\n\n"
                    ",--** Script state: **--\n3",
                    "1", "2", "3" },
        ParseCase { "NoMetadataMarker", "--** Tolvin \n,--** Project info: **--\n2\n,--** Script state: **--\n3\n",
                    nullptr, "2", "3\n" },
        ParseCase { "NoProjectInfoMarkerLetsTheMetadataRunToTheEnd",
                    "--** Tolvin \n--** Metadata: **--\n1\n,--** Script state: **--\n3\n",
                    "1\n,--** Script state: **--\n3\n", nullptr, "3\n" },
        ParseCase { "NoScriptStateMarkerLetsTheProjectInfoRunToTheEnd",
                    "--** Tolvin \n--** Metadata: **--\n1\n,--** Project info: **--\n2\n", "1", "2\n", nullptr },
        ParseCase { "NothingAfterTheScriptStateMarker",
                    "--** Tolvin \n--** Metadata: **--\n1\n,--** Project info: **--\n2\n,--** Script state: **--", "1",
                    "2", nullptr },
        ParseCase { "OnlyWhiteSpaceAfterTheScriptStateMarker",
                    "--** Tolvin \n--** Metadata: **--\n1\n,--** Project info: **--\n2\n,--** Script state: **--\n \n",
                    "1", "2", nullptr },
        ParseCase { "EmptySectionsArePresentButEmpty",
                    "--** Tolvin \n--** Metadata: **--\n\n,--** Project info: **--,--** Script state: **--x", "", "",
                    "x" },
        ParseCase { "MarkersOutOfOrderAreSearchedOnlyAfterTheOneBefore",
                    "--** Tolvin \n,--** Script state: **--s\n--** Metadata: **--m\n,--** Project info: **--p", "m",
                    "p", nullptr },
        ParseCase { "OnlyTheHeaderTag", "--** Tolvin ", nullptr, nullptr, nullptr },
        ParseCase { "NonAsciiTextIsKeptByteForByte",
                    "--** Tolvin snapshot 0.7.6 **--\n--** Metadata: **--\n\"Gr\xc3\xbc\xc3\x9f\"\n\n"
                    ",--** Project info: **--\n{name=\"Caf\xc3\xa9\"}\n\n,--** Script state: **--\n\"\xe2\x99\xab\"\n",
                    "\"Gr\xc3\xbc\xc3\x9f\"", "{name=\"Caf\xc3\xa9\"}", "\"\xe2\x99\xab\"\n" }),
    [] (const auto& info) { return std::string (info.param.name); });

class SnapshotTextHeader : public ::testing::TestWithParam<const char*>
{
protected:
    test::LuaLogCapture log;
};

TEST_P (SnapshotTextHeader, ATextWithoutTheHeaderTagHasNoSectionsAndIsLogged)
{
    const auto sections = parseSnapshotText (GetParam());
    // The optionals are tested for presence, not content, so even an empty section would fail
    // here.
    EXPECT_FALSE (sections.metadata || sections.projectInfo || sections.scriptState);
    EXPECT_TRUE (log.contains (missingHeader));
}

// The tag must stand at the first byte, in this case and with its trailing space. A leading space
// or a byte order mark is enough to lose it, and the last text has all three markers yet yields no
// section.
INSTANTIATE_TEST_SUITE_P (Texts, SnapshotTextHeader,
                          ::testing::Values ("", "--** Tolvin", "--** tolvin snapshot 0.7.6 **--\n",
                                             " --** Tolvin snapshot 0.7.6 **--\n",
                                             "\xef\xbb\xbf--** Tolvin snapshot 0.7.6 **--\n",
                                             "--** Metadata: **--\n1\n,--** Project info: **--\n2\n"
                                             ",--** Script state: **--\n3\n"));

TEST (SnapshotTextFormat, TheTextStartsWithTheScannersTagAndEveryPieceInOrderAndParsesBack)
{
    // A juce::String made from a plain char pointer expects ASCII, so the UTF-8 bytes need this
    // wrapper.
    const juce::String metadata = juce::CharPointer_UTF8 ("{ title = \"Caf\xc3\xa9\" }");
    const juce::String projectInfo = "{ name = \"n\" }";
    const juce::String state = "{ 1, 2 }";
    const auto text = formatSnapshotText (metadata, projectInfo, state).toStdString();

    EXPECT_EQ (text, "--** Tolvin snapshot 0.7.6 **--\n--** Metadata: **--\n{ title = \"Caf\xc3\xa9\" }\n\n"
                     ",--** Project info: **--\n{ name = \"n\" }\n\n,--** Script state: **--\n{ 1, 2 }\n");
    EXPECT_TRUE (text.starts_with (snapshotHeaderStart));
    const auto sections = parseSnapshotText (text);
    EXPECT_EQ (copied (sections.metadata), metadata.toStdString());
    EXPECT_EQ (copied (sections.projectInfo), projectInfo.toStdString());
    // The newline that ends the written text stays in the script state, while the blank lines
    // after the other two sections are trimmed away.
    EXPECT_EQ (copied (sections.scriptState), state.toStdString() + "\n");
}
} // namespace
