/*
 * Constructs projects from scripts and checks what is in place once the constructor returns: the
 * script's tree, the engine with its graph, the host parameter group, the add-ons and the log.
 * Most tests go through the fixture's makeProject, which writes main.lua and counts the groups
 * handed over. Tests that need their own add-ons or callables construct Project directly over the
 * same folder and worker. Failures are judged by their log text together with the state of the
 * engine.
 */
#include "engine/script_host_parameter.h"
#include "gui/text_layout_addon.h"
#include "project/project.h"
#include "scripting/quit_on_error.h"
#include "tests/project/project_fixture.h"
#include "tests/support/dejavu_sans.h"
#include "tests/support/live_counter.h"
#include "tests/support/quit_loop.h"
#include "tests/support/scripting/lua_test_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace tolvin;

class ProjectLoadingTest : public test::ProjectFixture
{
};

// A graph from the input bus to the output bus, with a node whose "gain" the automation declares.
constexpr const char* workingScript = R"(
local audio = require ("tolvin.audio")
local automation = require ("tolvin.host.automation")
local object = require ("tolvin.object")
app.audio = audio.AudioGraph {
    pass = audio.Node { nodeType = "PassThru", gain = object.new ("NumberParameter", { min = 0, max = 1, value = 0.5 }) },
    cable = audio.Cable { from = "in", to = "out" },
}
app.automation = automation.Group { gain = automation.Parameter { parameter = "pass.gain", name = "Gain" } }
)";

// The bus names are those that the scripts' cables use as their ends, "in" and "out".
const AudioBusLayout stereoThrough { { { "in", 1 } }, { { "out", 1 } }, {} };

struct FailedLoad
{
    const char* description;
    // Passed to the project as its root. A root in a folder is logged by its file name alone, so
    // "scripts/broken.lua" appears as 'broken.lua'.
    const char* root;
    /** Written under root's name; nothing for none. */
    const char* script;
    const char* logged;
    /** Whether the script's tree stays. */
    bool loaded;
};

class ProjectFailedLoadTest : public test::ProjectFixture, public ::testing::WithParamInterface<FailedLoad>
{
};

// Every failure leaves a project with an engine without graph and a group handed
// over once, which is empty when no script loaded.
TEST_P (ProjectFailedLoadTest, LogsTheFailureAndKeepsAnEngineWithoutGraph)
{
    const auto& load = GetParam();
    // Without a script the file is never created, which is the case of the missing root.
    if (load.script != nullptr)
        writeFile (load.root, load.script);
    auto& project = makeProject (stereoThrough, load.root);

    EXPECT_TRUE (log.contains (load.logged)) << load.description;
    EXPECT_EQ (project.getRoot().isValid(), load.loaded) << load.description;
    // The group is handed over exactly once even when nothing loaded, so an owner can rely on
    // receiving one.
    EXPECT_EQ (parameterTreesReceived, 1) << load.description;
    EXPECT_EQ (project.getEngine().getEnvironment(), nullptr) << load.description;
    EXPECT_FALSE (project.getEngine().getGraph().isPrepared()) << load.description;
    // The case with audio of another type is left out here: its script ran and its tree stays
    // valid, and just the graph is missing.
    if (! load.loaded)
    {
        EXPECT_EQ (parameters.begin(), parameters.end()) << load.description;
        EXPECT_TRUE (parameters.getID().isEmpty() && parameters.getName().isEmpty()
                     && parameters.getSeparator().isEmpty())
            << load.description;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Failures, ProjectFailedLoadTest,
    ::testing::Values (
        FailedLoad { "no script", "main.lua", nullptr, "Project script file not found: 'main.lua'", false },
        FailedLoad { "a failing script", "main.lua", "error ('broken')", "Failed to load project from file: 'main.lua'",
                     false },
        FailedLoad { "a failing script in a folder, named by its file", "scripts/broken.lua", "error ('broken')",
                     "Failed to load project from file: 'broken.lua'", false },
        FailedLoad { "audio of another type", "main.lua", "app.audio = require ('tolvin.object').new ('Node', {})",
                     "Top level Audio object must have type 'AudioGraph'. Got: Node", true }));

TEST (ProjectChunkNameTest, IsTheTextAfterTheLastSlashOrBackslash)
{
    // Both separators count wherever they are mixed: in "a/b\main.lua" the backslash comes last,
    // in "a\b/main.lua" the slash. A root that ends in a separator leaves an empty name.
    const struct
    {
        const char* root;
        const char* chunkName;
    } cases[] = {
        { "main.lua", "main.lua" },      { "scripts/main.lua", "main.lua" }, { "a\\b\\main.lua", "main.lua" },
        { "a/b\\main.lua", "main.lua" }, { "a\\b/main.lua", "main.lua" },    { "folder/", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Project::getChunkName (c.root), c.chunkName) << c.root;
}

TEST_F (ProjectLoadingTest, InstallsTheAudioObjectAndHandsOverItsHostParameters)
{
    auto& project = makeProject (workingScript, stereoThrough);

    ASSERT_TRUE (project.getRoot().isValid());
    EXPECT_EQ (parameterTreesReceived, 1);
    // The argument true also collects the parameters of nested groups.
    const auto hosted = parameters.getParameters (true);
    // Two parameters arrive although the script declares one; the first of them is the declared
    // "Gain".
    ASSERT_EQ (hosted.size(), 2);
    // 100 is the maximum length of the returned name, far more than "Gain" needs.
    EXPECT_EQ (hosted[0]->getName (100), "Gain");
    EXPECT_NE (dynamic_cast<ScriptHostParameter*> (hosted[0]), nullptr);
    EXPECT_NE (project.getEngine().getEnvironment(), nullptr);
    EXPECT_TRUE (project.getEngine().getGraph().isPrepared());
    EXPECT_EQ (project.getEngine().getBusLayout(), stereoThrough);
}

TEST_F (ProjectLoadingTest, AutomationOfAnotherTypeIsLoggedAndTheGraphStillRuns)
{
    auto& project = makeProject (R"(
local audio = require ("tolvin.audio")
app.audio = audio.AudioGraph { cable = audio.Cable { from = "in", to = "out" } }
app.automation = require ("tolvin.object").new ("Frame", {})
)",
                                 stereoThrough);

    // The wrong automation type costs the project its declared automation and nothing else: the
    // graph is prepared and a group is still handed over once.
    EXPECT_TRUE (log.contains ("Top level app.automation object must have type 'AutomationGroup'. Got: Frame"));
    EXPECT_TRUE (project.getEngine().getGraph().isPrepared());
    EXPECT_EQ (parameterTreesReceived, 1);
}

TEST_F (ProjectLoadingTest, EditsOfTheAutomationObjectAreWarnedAbout)
{
    auto& project = makeProject (workingScript, stereoThrough);
    // Emptied after loading, so that the warning can come from nothing but the edit below.
    log.clear();

    test::evalLua (project.getRuntime().getState(), "app.automation.gain.name = 'Level'");

    EXPECT_TRUE (log.contains ("You may not change anything in 'app.automation'"));
}

// A test add-on that only marks its place in the list.
class OwnerAddon : public LuaAddon
{
};

TEST_F (ProjectLoadingTest, TheTextLayoutAddonFollowsTheOwnersAndMeasuresWithTheProjectsFonts)
{
    ASSERT_TRUE ((folder / "Fonts").createDirectory());
    ASSERT_TRUE (juce::File (test::dejaVuSansPath).copyFileTo (folder / "Fonts/Face.ttf"));
    writeFile ("main.lua", R"(
width, height = require ("tolvin.ui.layout").getSingleLineTextSize { value = "Tolvin", font = "Fonts/Face.ttf", fontSize = 20 }
)");
    LuaRuntime::Addons addons;
    addons.push_back (std::make_unique<OwnerAddon>());
    // Constructed directly because the fixture's makeProject passes an empty add-on list.
    Project project (
        makeConfig(), worker, makeContainers(), [this] (auto&&) { return &parameters; },
        [] (AudioIOConfig) { return AudioBusLayout {}; }, std::move (addons), &test::createEngineNode,
        ProjectResourceBuilders {});

    const auto& installed = project.getRuntime().getAddons();
    // The owner's add-on keeps the first place and the text layout add-on comes right after it,
    // with at least one more behind them.
    ASSERT_GE (installed.size(), 3u);
    EXPECT_NE (dynamic_cast<OwnerAddon*> (installed[0].get()), nullptr);
    EXPECT_NE (dynamic_cast<TextLayoutAddon*> (installed[1].get()), nullptr);
    juce::GlyphArrangement line;
    // The expected width is measured here from the same typeface at the same height of 20, not
    // written as a number. The script's result is that width rounded up, so 61.2 would give 62,
    // and its height is the font size.
    line.addLineOfText (juce::Font (test::loadDejaVuSans()).withHeight (20.0f), "Tolvin", 0.0f, 0.0f);
    const auto& state = project.getRuntime().getState();
    EXPECT_EQ (test::evalLua (state, "return width").as<int>(),
               static_cast<int> (std::ceil (line.getBoundingBox (0, -1, true).getWidth())));
    EXPECT_EQ (test::evalLua (state, "return height").as<int>(), 20);
}

TEST_F (ProjectLoadingTest, ScriptsGetNoNativeLoadingButTheirOwnModules)
{
    writeFile ("helper.lua", "return { answer = 42 }");
    // Each of the five names has to be nil. A table made of nils alone is empty, so next (native)
    // gives nil; a single function among them would make it return a key.
    auto& project = makeProject (R"(
answer = require ("helper").answer
native = { package.loadlib, package.cpath, package.searchpath, dofile, loadfile }
)");

    const auto& state = project.getRuntime().getState();
    EXPECT_EQ (test::evalLua (state, "return answer").as<int>(), 42);
    EXPECT_TRUE (test::evalLua (state, "return next (native) == nil").as<bool>());
}

TEST_F (ProjectLoadingTest, TheRuntimeGetsTheOwnersUserDirectory)
{
    auto& project = makeProject ("local x = 1");

    // The fixture's makeProject passes this folder as the last constructor argument.
    EXPECT_EQ (project.getRuntime().getUserDirectory(), folder / "user");
}

TEST_F (ProjectLoadingTest, BothCallablesAreGoneWhenTheConstructorReturns)
{
    writeFile ("main.lua", workingScript);
    // Both lambdas capture a counter over this variable, so it returns to 0 only when no copy of
    // either is left, neither in the project nor in its engine.
    int live = 0;
    Project project (
        makeConfig(), worker, makeContainers(),
        [this, counter = test::LiveCounter (live)] (juce::AudioProcessorParameterGroup&& group)
        {
            parameters = std::move (group);
            return &parameters;
        },
        [counter = test::LiveCounter (live)] (AudioIOConfig) { return AudioBusLayout {}; }, {}, &test::createEngineNode,
        ProjectResourceBuilders {});

    EXPECT_EQ (live, 0);
    // Shows that the project did load, so the count of 0 does not come from callables that were
    // dropped unused.
    EXPECT_TRUE (project.getRoot().isValid());
}
// The runtime quits on a script that fails by itself; a missing one only the project reports.
TEST_F (ProjectLoadingTest, AMissingScriptQuitsWithQuitOnError)
{
    // The block runs in a child process, which keeps the switch and the posted quit out of the
    // other tests. No main.lua is written, so makeProject finds its root missing.
    EXPECT_EXIT (
        {
            setQuitOnErrorArguments ({ quitOnErrorSwitch });
            makeProject();
            test::exitWhenTheLoopQuits();
        },
        ::testing::ExitedWithCode (0), "");
}
} // namespace
