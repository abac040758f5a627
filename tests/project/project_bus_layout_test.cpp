/*
 * Checks how a project passes its bus layout on to the script and to the engine. Most project
 * tests load a Lua script whose audioIOChanged leaves its traces in globals, change the layout
 * through setBusLayout and read the globals back, next to the layout or the graph the engine
 * holds. The last test needs no project and looks at the table that busLayoutToVar makes.
 */
#include "project/bus_layout_var.h"
#include "project/project.h"
#include "tests/project/project_fixture.h"
#include "tests/support/scripting/lua_test_state.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvin;

// Counts the script's audioIOChanged calls and keeps the last layout as a text.
constexpr const char* recordingScript = R"(
local audio = require ("tolvin.audio")
app.audio = audio.AudioGraph { cable = audio.Cable { from = "in", to = "out" } }
calls = 0
local function describe (buses)
    local texts = {}
    for _, bus in ipairs (buses) do
        texts[#texts + 1] = bus.name .. "=" .. bus.channels
    end
    return table.concat (texts, ",")
end
app.audioIOChanged = function (layout)
    calls = calls + 1
    last = describe (layout.inputs) .. "|" .. describe (layout.outputs)
end
)";

AudioBusLayout stereo (const char* input, const char* output)
{
    // The 1 is not a number of channels: it is the value that the script is told of as "stereo",
    // while 0 stands for mono.
    return { { { input, 1 } }, { { output, 1 } }, {} };
}

class ProjectBusLayoutTest : public test::ProjectFixture
{
protected:
    int calls() const { return test::evalLua (project->getRuntime().getState(), "return calls").as<int>(); }
    // Valid only once audioIOChanged has run, because until then the global is nil and not a
    // string.
    std::string last() const
    {
        return test::evalLua (project->getRuntime().getState(), "return last").as<std::string>();
    }
};

TEST_F (ProjectBusLayoutTest, TheScriptHearsEachNewLayoutOnce)
{
    auto& project = makeProject (recordingScript, stereo ("in", "out"));
    // The layout given at creation is the first one announced. This is an assertion because last()
    // needs that call to have happened.
    ASSERT_EQ (calls(), 1);
    EXPECT_EQ (last(), "in=stereo|out=stereo");

    project.setBusLayout (stereo ("in", "out"));
    EXPECT_EQ (calls(), 1);

    // Set twice, announced once: the count goes from 1 to 2, not to 3.
    project.setBusLayout (stereo ("side", "out"));
    project.setBusLayout (stereo ("side", "out"));
    EXPECT_EQ (calls(), 2);
    EXPECT_EQ (last(), "side=stereo|out=stereo");
    EXPECT_EQ (project.getEngine().getBusLayout(), stereo ("side", "out"));
}

TEST_F (ProjectBusLayoutTest, AnEmptyLayoutFromTheOwnerIsNeverAnnounced)
{
    auto& project = makeProject (recordingScript);
    project.setBusLayout ({});

    // The script itself sets calls to 0, so reading 0 here also shows that it ran.
    EXPECT_EQ (calls(), 0);
    EXPECT_TRUE (project.getEngine().getGraph().isPrepared());
}

TEST_F (ProjectBusLayoutTest, AFailingAudioIOChangedIsLoggedAndTheGraphIsBuilt)
{
    auto& project = makeProject (R"(
local audio = require ("tolvin.audio")
app.audio = audio.AudioGraph { cable = audio.Cable { from = "in", to = "out" } }
app.audioIOChanged = function () error ("no layout for me") end
)",
                                 stereo ("in", "out"));

    EXPECT_TRUE (log.contains ("no layout for me"));
    EXPECT_TRUE (project.getEngine().getGraph().isPrepared());
}

// The script stops at its first statement and never defines audioIOChanged, yet both the project
// and the engine have to hold the new layout.
TEST_F (ProjectBusLayoutTest, AFailedScriptHearsNothingButTheEngineTakesTheLayout)
{
    auto& project = makeProject ("error ('broken')");
    project.setBusLayout (stereo ("in", "out"));

    EXPECT_EQ (project.getBusLayout(), stereo ("in", "out"));
    EXPECT_EQ (project.getEngine().getBusLayout(), stereo ("in", "out"));
}

TEST (BusLayoutToVarTest, NamesEveryBusAndItsChannels)
{
    AudioBusLayout layout;
    // The final false switches "side" off, and that outweighs its 1, which would otherwise read as
    // stereo.
    layout.audioInputs = { { "main", 0 }, { "side", 1, 0, false } };
    layout.audioOutputs = { { "out", 1 }, { "surround", 7 } };
    layout.eventInputNames = { "notes" };

    const auto table = busLayoutToVar (layout);

    // Just "inputs" and "outputs": the event input "notes" gets no entry of its own.
    EXPECT_EQ (table.named.size(), 2);
    const auto describe = [&table] (const char* key)
    {
        juce::StringArray texts;
        for (const auto& bus : var::ArrayMap::fromVar (table.named[key])->array)
        {
            const auto* entry = var::ArrayMap::fromVar (bus);
            texts.add (entry->named["name"].toString() + "=" + entry->named["channels"].toString());
        }
        return texts.joinIntoString (",");
    };
    EXPECT_EQ (describe ("inputs"), "main=mono,side=disabled");
    EXPECT_EQ (describe ("outputs"), "out=stereo,surround=unsupported");
}
} // namespace
