/*
 * Runs configuration texts through parseProjectConfig() and checks what it returns and what it
 * logs. A table of texts covers parsing without a folder: identity, audio buses, layouts, the
 * verifier and texts that are refused. Result and log are both turned into short strings, so a row
 * can state them in full. Separate tests cover what depends on a folder, namely the prototype and
 * the factory content, and the quit on an error, which needs a process of its own.
 */
#include "engine/project_config.h"
#include "foundation/logging.h"
#include "scripting/quit_on_error.h"
#include "tests/engine/config_description.h"
#include "tests/support/log_capture.h"
#include "tests/support/quit_loop.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using namespace tolvin;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The name the text is parsed under. It comes back as the default root and name, and in the error
// lines.
constexpr const char* configName = "TolvinVesk.lua";

// Identity of a configuration that sets none of its keys.
const std::string defaultInfo = "TolvinVesk.lua|TolvinVesk.lua|Tolvin Engine Snippets|app.engine.snippet|0.0.0";
// The audio declaration of an instrument or effect that declares nothing usable.
const std::string instrumentDefault = "in[] out[audioOut] >stereo >mono";
// Each layout reads inputs>outputs, with the buses of one side joined by commas. A layout with
// nothing before the > has no input bus, as in the instrument default.
const std::string effectDefault = "in[audioIn] out[audioOut] stereo>stereo mono>mono mono>stereo";

// Logged when verify fails or returns a value, after the verifier's own error. Expected
// lines ending in "..." match by prefix, as a Lua error carries a traceback.
constexpr const char* notVerified = "warning: Project config not verified.";

// One configuration text with the log lines and the result it has to give. A row that leaves out
// the last two fields expects the default identity and the instrument's audio.
struct ConfigCase
{
    const char* title;
    const char* text;
    // In the order they are logged, each with its level in front, as levelledLines() writes them.
    std::vector<std::string> logged;
    // Root, name, company, bundle identifier and version, joined by |.
    std::string info = defaultInfo;
    std::string audio = instrumentDefault; ///< empty: the parser gives nothing
};

// The verifier is reached through the global require that the text leaves behind, so a row can
// replace it. Returning nothing means verified; returning true does not. A failed verification is
// a warning and the configuration is still read. Faults in the audio declaration can add up: in
// the row with 'Mono', the unknown word is reported and dropped, which leaves 1 input where 2 are
// declared, so the alternative is reported again for its count and only mono,stereo>mono remains.
// Rows with an empty audio string expect no result.
const ConfigCase configCases[] = {
    { "empty table: instrument defaults", "return {}", {} },
    { "full identity",
      "return { root = 'ui/main.lua', name = 'Tolvin Vesk', companyName = 'Tolvin', bundleIdentifier = "
      "'app.tolvin.TolvinVesk', version = '1.4.0' }",
      {},
      "ui/main.lua|Tolvin Vesk|Tolvin|app.tolvin.TolvinVesk|1.4.0" },
    { "identity keys of other types take their defaults, and verify names them",
      "return { root = 1, name = true, companyName = {}, bundleIdentifier = 2, version = 1.4 }",
      { "error: Project config: 'root' must be a string, got: number; 'name' must be a string, got: boolean; "
        "'companyName' must be a string, got: table; 'bundleIdentifier' must be a string, got: number; "
        "'version' must be a string, got: number...",
        notVerified } },
    { "a short bundle identifier is read but not verified",
      "return { bundleIdentifier = 'app.tolvin' }",
      { "error: Project config: 'bundleIdentifier' needs at least 3 dot-separated parts, got: 'app.tolvin'...",
        notVerified },
      "TolvinVesk.lua|TolvinVesk.lua|Tolvin Engine Snippets|app.tolvin|0.0.0" },
    { "print goes to the lua logger", "print ('hello', 2); return {}", { "info: hello\t2" } },
    { "isSynth false: effect defaults", "return { isSynth = false }", {}, defaultInfo, effectDefault },
    { "isSynth not a boolean counts as an instrument",
      "return { isSynth = 'no' }",
      { "error: Project config: 'isSynth' must be a boolean, got: string...", notVerified } },
    { "audioIO not a table",
      "return { audioIO = 'stereo' }",
      { "error: Project config: 'audioIO' must be a table, got: string...", notVerified } },
    { "audioIO without buses",
      "return { isSynth = false, audioIO = { layouts = {} } }",
      {},
      defaultInfo,
      effectDefault },
    { "effect with three inputs loses its names",
      "return { isSynth = false, audioIO = { inputs = { 'a', 'b', 'c' }, outputs = { 'out' } } }",
      { "error: 'audioIO': effects may only specify 1 or 2 input buses, got: 3" },
      defaultInfo,
      effectDefault },
    { "effect without inputs",
      "return { isSynth = false, audioIO = { outputs = { 'out' } } }",
      { "error: 'audioIO': effects may only specify 1 or 2 input buses, got: 0" },
      defaultInfo,
      effectDefault },
    { "effect without outputs",
      "return { isSynth = false, audioIO = { inputs = { 'in' }, outputs = {} } }",
      { "error: 'audioIO': effects must specify at least 1 output bus, got: 0" },
      defaultInfo,
      effectDefault },
    { "instrument with two inputs",
      "return { audioIO = { inputs = { 'a', 'b' }, outputs = { 'out' } } }",
      { "error: 'audioIO': instruments may only specify 0 or 1 input buses, got: 2" } },
    { "instrument without outputs",
      "return { audioIO = { inputs = { 'side' } } }",
      { "error: 'audioIO': instruments must specify at least 1 output bus, got: 0" } },
    { "instrument with named output and no layouts keeps the name",
      "return { audioIO = { inputs = {}, outputs = { 'main' } } }",
      {},
      defaultInfo,
      "in[] out[main] >stereo >mono" },
    { "instrument with a side input and layouts not a table: default layouts without a report",
      "return { audioIO = { inputs = { 'side' }, outputs = { 'main' }, layouts = 'stereo' } }",
      {},
      defaultInfo,
      "in[side] out[main] stereo>stereo mono>mono" },
    { "non-string bus names are skipped",
      "return { audioIO = { outputs = { 'main', 7, {} }, inputs = { false } } }",
      { "error: 'audioIO': non-string element ignored in 'inputs' list: false",
        "error: 'audioIO': non-string element ignored in 'outputs' list: 7",
        "error: 'audioIO': non-string element ignored in 'outputs' list: {}" },
      defaultInfo,
      "in[] out[main] >stereo >mono" },
    { "an alternative with an unknown word is dropped, a valid one kept",
      "return { isSynth = false, audioIO = { inputs = { 'l', 'r' }, outputs = { 'o' }, layouts = {"
      " { inputs = { 'stereo', 'Mono' }, outputs = { 'stereo' } },"
      " { inputs = { 'mono', 'stereo' }, outputs = { 'mono' } } } } }",
      { "error: 'audioIO.inputs': Invalid channel element found: Mono.\nhint: Should be \"mono\" or \"stereo\".",
        "error: 'audioIO.layouts': each alternative must have 2 inputs, as defined by 'audio.inputs'" },
      defaultInfo,
      "in[l,r] out[o] mono,stereo>mono" },
    { "alternatives missing a direction",
      "return { audioIO = { outputs = { 'o' }, layouts = { { inputs = {} }, { outputs = { 'stereo' } } } } }",
      { "error: 'audioIO.layouts': each alternative must have 1 outputs, as defined by 'audio.outputs'" },
      defaultInfo,
      "in[] out[o] >stereo" },
    { "both counts wrong: both reported",
      "return { isSynth = false, audioIO = { inputs = { 'i' }, outputs = { 'o' }, layouts = {"
      " { inputs = { 'mono', 'mono' }, outputs = {} }, { inputs = { 'stereo' }, outputs = { 'mono' } } } } }",
      { "error: 'audioIO.layouts': each alternative must have 1 inputs, as defined by 'audio.inputs'",
        "error: 'audioIO.layouts': each alternative must have 1 outputs, as defined by 'audio.outputs'" },
      defaultInfo,
      "in[i] out[o] stereo>mono" },
    { "no valid alternative: reported once, default layouts for the declared names",
      "return { isSynth = false, audioIO = { inputs = { 'in' }, outputs = { 'o1', 'o2' },"
      " layouts = { 'x', { outputs = { 'mono', 'mono' } } } } }",
      { "error: 'audioIO.layouts': element is invalid (should be a table): x",
        "error: 'audioIO.layouts': each alternative must have 1 inputs, as defined by 'audio.inputs'",
        "error: 'audioIO.layouts' contains no valid declarations: {\"x\", {outputs = {\"mono\", \"mono\"}}}" },
      defaultInfo,
      "in[in] out[o1,o2] stereo>stereo,stereo mono>mono,mono mono>stereo,stereo" },

    // The verifier's call contract.
    { "verify returning true",
      "require = function () return { verify = function () return true end } end "
      "return {}",
      { notVerified } },
    { "verify returning nothing",
      "require = function () return { verify = function () end } end "
      "return { version = 2 }",
      {} },
    { "no verify function", "require = function () return {} end return {}", { notVerified } },
    { "require replaced by the configuration: reported, read unverified",
      "require = nil return { name = 'X' }",
      { "error: [runtime] attempt to call a nil value...", notVerified },
      "TolvinVesk.lua|X|Tolvin Engine Snippets|app.engine.snippet|0.0.0" },

    // Configurations the parser refuses.
    { "a number", "return 5", { "error: Project config does not return a table: TolvinVesk.lua" }, "", "" },
    { "nothing", "", { "error: Project config does not return a table: TolvinVesk.lua" }, "", "" },
    { "syntax error",
      "return {",
      { "error: [syntax] TolvinVesk.lua line:1 unexpected symbol near <eof>",
        "error: Project config contains an error: TolvinVesk.lua" },
      "",
      "" },
    { "runtime error",
      "error ('boom')",
      { "error: [runtime] TolvinVesk.lua line:1 boom...", "error: Project config contains an error: TolvinVesk.lua" },
      "",
      "" },
    { "a failing require: modules come from the engine's own resources only",
      "local module = require ('TolvinVesk') return module",
      { "error: [runtime] TolvinVesk.lua line:1 Can't find Lua module: 'TolvinVesk':\nNo such file or directory...",
        "error: Project config contains an error: TolvinVesk.lua" },
      "",
      "" },
    { "a binary chunk is refused",
      "\x1bLua",
      { "error: [syntax] attempt to load a binary chunk...",
        "error: Project config contains an error: TolvinVesk.lua" },
      "",
      "" },
    { "a table that fails while it is read",
      "return setmetatable ({}, { __index = function () error ('unreadable', 0) end })",
      { "error: unreadable...", notVerified, "error: [runtime] unreadable...",
        "error: Project config contains an error: TolvinVesk.lua" },
      "",
      "" },
};

// The recorded line matches the expected one exactly, or by prefix when that ends in "...".
bool lineMatches (const std::string& actual, const std::string& expected)
{
    constexpr std::string_view ellipsis = "...";
    // The three dots are taken off before the comparison: "error: unreadable..." accepts any line
    // that starts with "error: unreadable", whatever traceback follows.
    if (expected.ends_with (ellipsis))
        return actual.starts_with (expected.substr (0, expected.size() - ellipsis.size()));
    return actual == expected;
}

// Puts the level's name in front of each text, as in "warning: Project config not verified.", so
// one comparison covers both level and words.
std::vector<std::string> levelledLines (const test::LogCapture& capture)
{
    std::vector<std::string> lines;
    for (const auto& line : capture.lines())
        lines.push_back (std::string (spdlog::level::to_string_view (line.level).data()) + ": " + line.text);
    return lines;
}

// Compares line by line with lineMatches(), where order and number count. A mismatch gives a
// single failure that prints both lists, as one line on its own says little about what went wrong.
void expectLines (const std::vector<std::string>& actual, const std::vector<std::string>& expected,
                  const std::string& title)
{
    // Lists of different length fail here, and the loop is then not entered, so expected[i] stays
    // within its list.
    bool same = actual.size() == expected.size();
    for (std::size_t i = 0; same && i < actual.size(); ++i)
        same = lineMatches (actual[i], expected[i]);
    EXPECT_TRUE (same) << title << "\nlogged:\n"
                       << ::testing::PrintToString (actual) << "\nexpected:\n"
                       << ::testing::PrintToString (expected);
}

// No folder is given, so the texts need no header: they are run, are not prototypes and list no
// factory content.
TEST (ProjectConfig, ConfigurationTexts)
{
    for (const auto& c : configCases)
    {
        // Made anew for each row, so lines of one text don't count towards the next.
        test::LogCapture lua { getLuaLogger() };
        const auto parsed = parseProjectConfig (c.text, configName, std::nullopt);

        expectLines (levelledLines (lua), c.logged, c.title);
        // An empty audio string stands for a refused text. A wrong answer here ends the whole
        // test, so the rows after it are not run.
        ASSERT_EQ (parsed.has_value(), ! c.audio.empty()) << c.title;
        // A refused text has given its log lines above and has nothing more to compare.
        if (! parsed)
            continue;

        EXPECT_EQ (test::describeInfo (parsed->info), c.info) << c.title;
        EXPECT_EQ (test::describeAudio (parsed->audioIO), c.audio) << c.title;
        test::expectConsistent (parsed->audioIO, c.title);
        EXPECT_FALSE (parsed->isPrototype) << c.title;
        EXPECT_EQ (parsed->prototypeMark, 0) << c.title;
        EXPECT_THAT (parsed->factoryContent, IsEmpty()) << c.title;
    }
}

// With a folder, a text has to carry the header to be run. This one has a near miss, with one star
// where the header ends in two, and would raise an error if it ran. The warning being the only
// line logged shows that it did not.
TEST (ProjectConfig, WithAFolderATextWithoutTheHeaderIsAPrototypeAndDoesNotRun)
{
    test::TempFolder folder;
    test::LogCapture lua { getLuaLogger() };

    const auto parsed =
        parseProjectConfig ("error ('must not run') --** Tolvin Engine config *--", "Proto.lua", folder.get());

    EXPECT_THAT (levelledLines (lua), ElementsAre ("warning: Project config not recognized: running as a prototype."));
    ASSERT_TRUE (parsed.has_value());
    EXPECT_TRUE (parsed->isPrototype);
    EXPECT_EQ (parsed->prototypeMark, 1);
    EXPECT_EQ (test::describeInfo (parsed->info),
               "Proto.lua|Proto.lua|Tolvin Engine Snippets|app.engine.snippet|0.0.0");
    // A prototype gets no buses at all, not even the defaults of an instrument.
    EXPECT_EQ (test::describeAudio (parsed->audioIO), "in[] out[]");
    EXPECT_EQ (parsed->audioIO.numInputBuses, 0);
    EXPECT_EQ (parsed->audioIO.numOutputBuses, 0);
}

// The same text is parsed with and without a folder. With one, the strings are joined to the
// folder's path in their order and the number and the boolean are left out; without one, the list
// stays empty although the text names entries.
TEST (ProjectConfig, FactoryContentIsReadBelowTheFolderOnly)
{
    // The header is found although other words stand before it on the comment line.
    constexpr const char* text = "-- header: --** Tolvin Engine config **--\n"
                                 "return { factoryContent = { 'Sounds', 3, 'Images/Skins', false } }";
    test::TempFolder folder;
    // One capture spans both parses, which is why the verifier's line is counted twice below.
    test::LogCapture lua { getLuaLogger() };

    const auto withFolder = parseProjectConfig (text, "Product.lua", folder.get());
    const auto withoutFolder = parseProjectConfig (text, "Product.lua", std::nullopt);

    ASSERT_TRUE (withFolder.has_value());
    EXPECT_FALSE (withFolder->isPrototype);
    EXPECT_THAT (withFolder->factoryContent, ElementsAre (folder / "Sounds", folder / "Images/Skins"));
    // Checked before the result is read, as the list of a missing result can't be looked at.
    ASSERT_TRUE (withoutFolder.has_value());
    EXPECT_THAT (withoutFolder->factoryContent, IsEmpty());
    // The verifier names the elements that are skipped, each time.
    EXPECT_EQ (lua.count ("'factoryContent' element 2 must be a string, got: number; "
                          "'factoryContent' element 4 must be a string, got: boolean"),
               2);
}

// The table holds three strings but its __len returns 2, so 'C' is left out. The reader has to ask
// for the length as Lua's # does and not count the entries itself.
TEST (ProjectConfig, FactoryContentFollowsTheLengthOperator)
{
    constexpr const char* text = "--** Tolvin Engine config **--\n"
                                 "return { factoryContent = setmetatable ({ 'A', 'B', 'C' }, { __len = function () "
                                 "return 2 end }) }";
    test::TempFolder folder;

    const auto parsed = parseProjectConfig (text, "Product.lua", folder.get());

    ASSERT_TRUE (parsed.has_value());
    EXPECT_THAT (parsed->factoryContent, ElementsAre (folder / "A", folder / "B"));
}

// The statement runs in a child process, so the switch set there does not reach the other tests.
// If the parser gave a result the child would exit with 2, which keeps that failure apart from the
// expected end with 0 after the loop has quit.
TEST (ProjectConfig, AnErrorInTheConfigurationQuitsWithQuitOnError)
{
    EXPECT_EXIT (
        {
            setQuitOnErrorArguments ({ quitOnErrorSwitch });
            if (parseProjectConfig ("error ('x')", configName, std::nullopt))
                std::exit (2);
            test::exitWhenTheLoopQuits();
        },
        ::testing::ExitedWithCode (0), "");
}
} // namespace
