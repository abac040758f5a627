/*
 * Checks what AudioEngine does around its blocks: the update on the message thread, the
 * asynchronous rebuild, the idle tick and the passing of host parameter values. The tests install
 * a tree through EngineFixture, change that main tree or the engine's realtime copy of it, and
 * look at which step makes the change appear on the other side. Main tree changes travel with
 * update() while no driver runs, and with processBlock() once one does. Rebuilds run from the
 * message queue or from update() and show as counts of reported rebuilds and created nodes.
 */
#include "engine/automation_pass.h"
#include "engine/host_parameter_tree.h"
#include "engine/script_host_parameter.h"
#include "tests/engine/audio_engine_fixture.h"
#include "tests/support/engine/automation_objects.h"
#include "tests/support/message_thread.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvin;
using test::EngineFixture;
using test::graphTree;
using test::nodeTree;

// The amplifier node does not carry this property at first, so hasProperty() tells whether a
// change has arrived.
const juce::Identifier colour { "colour" };

/** One processed block of silence, as a running driver hands it in. */
void processOneBlock (AudioEngine& engine)
{
    // An AudioBlock only refers to the buffer's memory, so the buffer has to outlive the
    // processBlock() call. One sample is enough, as the tests only need a block to have run.
    juce::AudioBuffer<float> out (2, 1);
    const juce::dsp::AudioBlock<float> outputs[] = { juce::dsp::AudioBlock<float> (out) };
    engine.processBlock (BlockContext { 1 }, {}, outputs);
}

TEST (AudioEngineUpdate, WithoutADriverTheUpdateCarriesMainTreeChangesToTheCopy)
{
    EngineFixture fixture;
    auto audio = test::amplifierGraph();
    fixture.engine.install (audio);
    // This handle refers to the node inside the copy, so it is taken once and still shows what
    // later updates write there.
    const auto copyAmp = fixture.engine.getRealtimeCopy().getChild (0);

    audio.getChild (0).setProperty (colour, "red", nullptr);
    EXPECT_FALSE (copyAmp.hasProperty (colour)) << "carried only when drained";

    fixture.engine.update();
    EXPECT_EQ (copyAmp.getProperty (colour), juce::var ("red"));
}

TEST (AudioEngineUpdate, WhileADriverRunsItsBlocksCarryTheChangesAndTheUpdateLeavesThemAlone)
{
    EngineFixture fixture;
    auto audio = test::amplifierGraph();
    fixture.engine.install (audio);
    // No block has been processed before this tick, so it is the block below, and nothing earlier,
    // that makes the engine see a running driver.
    fixture.engine.getIdleResetTimer().tick();
    const auto copyAmp = fixture.engine.getRealtimeCopy().getChild (0);

    processOneBlock (fixture.engine);
    // Set after the first block, so that block cannot have carried it: only update() or the next
    // block could.
    audio.getChild (0).setProperty (colour, "red", nullptr);
    fixture.engine.update();
    EXPECT_FALSE (copyAmp.hasProperty (colour)) << "the update must not race the driver's own draining";

    processOneBlock (fixture.engine);
    EXPECT_EQ (copyAmp.getProperty (colour), juce::var ("red"));
}

TEST (AudioEngineUpdate, ChangesOfTheCopyReachTheMainTreeAndAllocatingOnesAreWarnedAbout)
{
    EngineFixture fixture;
    auto audio = test::amplifierGraph();
    fixture.engine.install (audio);
    auto copyAmp = fixture.engine.getRealtimeCopy().getChild (0);

    // The node already has a gain, so setting it overwrites a value in place, while colour has to
    // be added. Both changes reach the main tree, but one warning is logged.
    copyAmp.setProperty (ids::gain, 3.0, nullptr);
    copyAmp.setProperty (colour, "blue", nullptr);
    fixture.engine.update();

    EXPECT_EQ (audio.getChild (0).getProperty (ids::gain), juce::var (3.0));
    EXPECT_EQ (audio.getChild (0).getProperty (colour), juce::var ("blue"));
    EXPECT_EQ (fixture.log.count ("Non-realtime safe operation!"), 1) << "only the new property allocated";
}

TEST (AudioEngineUpdate, AStructuralChangeOfTheMainTreeInstallsItAgain)
{
    EngineFixture fixture;
    auto audio = test::amplifierGraph();
    fixture.engine.install (audio);
    // The install itself is the first reported rebuild, so the reinstall is awaited as the second.
    ASSERT_EQ (fixture.rebuilds, 1);

    audio.addChild (nodeTree ("second", "Scale", { { ids::gain, 5.0f } }), -1, nullptr);
    audio.addChild (test::cableTree ("amp.audioOut", "second.audioIn"), -1, nullptr);
    EXPECT_EQ (fixture.rebuilds, 1) << "the reinstall runs asynchronously";

    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return fixture.rebuilds == 2; }));
    EXPECT_EQ (fixture.rebuilds, 2) << "one reinstall for both changes";
    EXPECT_EQ (fixture.engine.getRealtimeCopy().getNumChildren(), 5);
    const auto nodes = fixture.scaleNodes();
    ASSERT_EQ (nodes.size(), 2u);
    EXPECT_EQ (nodes[1]->gain, 5.0f);
}

TEST (AudioEngineUpdate, AChangedVoiceCountRebuildsWithAnArenaForTheNewCount)
{
    EngineFixture fixture;
    auto voices = DataTree (ids::NumberParameter, { { ids::objectName, "numVoices" }, { ids::value, 1 } });
    auto audio = graphTree ({ DataTree (ids::Node, { { ids::objectName, "poly" }, { ids::nodeType, "Polyphony" } },
                                        { voices, nodeTree ("s", "EventScript") }) });
    fixture.engine.install (audio);
    // One voice at 768000 bytes would stay far below this size, so small counts do not scale with
    // it. Ten voices need 7680000 bytes, which is more than 3145728 and therefore shows that the
    // new count was used.
    ASSERT_EQ (fixture.engine.getEnvironment()->getArenaBytes(), 3145728u);

    voices.setProperty (ids::value, 10, nullptr);
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return fixture.rebuilds == 2; }));

    // The change still waited for the copy when the rebuild began: it is counted after being applied.
    EXPECT_EQ (fixture.engine.getRealtimeCopy().getChild (0).getChild (0).getProperty (ids::value), juce::var (10));
    EXPECT_EQ (fixture.engine.getEnvironment()->getArenaBytes(), 10u * 768000u);
}

TEST (AudioEngineUpdate, TheAsynchronousUpdateRebuildsWithoutReportingIt)
{
    EngineFixture fixture;
    fixture.engine.install (test::amplifierGraph());
    ASSERT_EQ (fixture.nodesCreated, 1);

    fixture.engine.triggerAsyncUpdate();
    // The wait is for created nodes, because the rebuild count stays at 1 here and could never end
    // it.
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return fixture.nodesCreated == 2; }));
    EXPECT_EQ (fixture.rebuilds, 1) << "only install and the locked rebuild report";
    EXPECT_TRUE (fixture.engine.getGraph().isPrepared());
}

TEST (AudioEngineUpdate, AGraphThatAsksToBePreparedAgainIsRebuiltByTheUpdate)
{
    EngineFixture fixture;
    fixture.engine.install (test::amplifierGraph());
    // This points into the running graph, so it must not be used after the update that replaces
    // that graph.
    auto* amp = fixture.scaleNodes().at (0);

    fixture.engine.update();
    ASSERT_EQ (fixture.nodesCreated, 1) << "nothing asked";
    ASSERT_EQ (fixture.scaleNodes().at (0), amp);

    // The running graph is never prepared again in place: its replacement is built and prepared beside it.
    amp->setLatency (3);
    fixture.engine.update();
    EXPECT_EQ (fixture.nodesCreated, 2);
    EXPECT_TRUE (fixture.engine.getGraph().isPrepared());
    EXPECT_EQ (fixture.rebuilds, 1) << "as the preparation it replaces, it is not reported";
}

TEST (AudioEngineIdleReset, EveryTickWithoutADriverResetsTheNodesOfThePreparedGraph)
{
    EngineFixture fixture;
    auto& idle = fixture.engine.getIdleResetTimer();
    EXPECT_TRUE (idle.isRunning()) << "from construction on";
    // Nothing is installed yet, so this tick has no nodes to reset. The counts below therefore
    // start from the first tick after the install.
    idle.tick();

    fixture.engine.install (graphTree ({ nodeTree ("a", "Scale"), nodeTree ("b", "Scale") }));
    const auto nodes = fixture.scaleNodes();
    ASSERT_EQ (nodes.size(), 2u);

    for (const int expected : { 1, 2, 3 })
    {
        idle.tick();
        EXPECT_EQ (nodes[0]->idleResets, expected);
        EXPECT_EQ (nodes[1]->idleResets, expected);
    }

    // A block holds back just the next tick's reset: the count stays at 3 there, and the tick
    // after that, with no block in between, takes it to 4.
    processOneBlock (fixture.engine);
    idle.tick();
    EXPECT_EQ (nodes[0]->idleResets, 3) << "a block was processed since the last tick";
    idle.tick();
    EXPECT_EQ (nodes[0]->idleResets, 4) << "none since";
}

/** A node "amp" with a "drive" parameter object, declared as the host parameter "Drive". */
struct DriveParameterFixture
{
    DriveParameterFixture()
    {
        // The declarations have to be in place before the install, because that is when the host
        // parameters are bound to their targets.
        fixture.engine.setAutomationTree (automation);
        fixture.engine.install (audio);
    }

    DataTree drive() const { return audio.getChild (0).getChild (0); }
    ScriptHostParameter& host() const { return *collectScriptHostParameters (*fixture.hostParameters).at (0); }

    DataTree audio = graphTree ({ DataTree (
        ids::Node, { { ids::objectName, "amp" }, { ids::nodeType, "Scale" } },
        { test::numberParameterObject ("drive", { { ids::min, 0.0 }, { ids::max, 1.0 }, { ids::value, 0.5 } }) }) });
    DataTree automation = test::automationGroup (
        {}, { test::automationParameter ({ { ids::parameter, "amp.drive" }, { ids::name, "Drive" } }) });
    // Declared last because members are initialised in this order: the host parameter tree is
    // created from audio and automation, which must exist by then.
    EngineFixture fixture { createHostParameterTree (audio, automation) };
};

TEST (AudioEngineHostParameters, HostValuesReachTheTargetAndTheCopyAtTheNextUpdate)
{
    DriveParameterFixture parameters;
    ASSERT_TRUE (parameters.host().getTarget() == parameters.drive()) << "bound at install";
    // The range of drive is 0 to 1, so the host's normalised value and the value in the tree are
    // the same number.
    EXPECT_FLOAT_EQ (parameters.host().getValue(), 0.5f);

    parameters.host().setValue (1.0f);
    EXPECT_EQ (parameters.drive().getProperty (ids::value), juce::var (0.5)) << "written by the update";

    // A single update has to do both steps, writing the host's value to the target and bringing it
    // to the copy.
    parameters.fixture.engine.update();
    EXPECT_EQ (static_cast<double> (parameters.drive().getProperty (ids::value)), 1.0);
    const auto copyDrive = parameters.fixture.engine.getRealtimeCopy().getChild (0).getChild (0);
    EXPECT_EQ (static_cast<double> (copyDrive.getProperty (ids::value)), 1.0);
}

TEST (AudioEngineHostParameters, TheUpdateEndsAGestureQuietFor100Milliseconds)
{
    DriveParameterFixture parameters;
    auto& fixture = parameters.fixture;
    // The change is made in the tree and not by the host, and this is what opens the gesture.
    parameters.drive().setProperty (ids::value, 0.25, nullptr);
    ASSERT_TRUE (parameters.host().isGestureOpen());

    // The clock is moved by hand to test both sides of the limit: 99 ms keeps the gesture open, 99
    // + 1 = 100 ms ends it. The update at 99 ms must not restart the quiet time.
    fixture.now += 99;
    fixture.engine.update();
    EXPECT_TRUE (parameters.host().isGestureOpen()) << "99 ms after the change";

    fixture.now += 1;
    fixture.engine.update();
    EXPECT_FALSE (parameters.host().isGestureOpen()) << "100 ms after the change";
}

TEST (AudioEngineHostParameters, ADeclarationThatNoLongerResolvesIsLoggedAndDetachesTheParameters)
{
    DriveParameterFixture parameters;
    ASSERT_TRUE (parameters.host().getTarget().isValid());

    // The new tree also has an "amp", but without "drive", so the declared path "amp.drive" leads
    // nowhere.
    parameters.fixture.engine.install (test::amplifierGraph());

    EXPECT_TRUE (parameters.fixture.log.contains ("has a missing target parameter"));
    EXPECT_FALSE (parameters.host().getTarget().isValid());
    EXPECT_TRUE (parameters.fixture.isBuilt()) << "the graph does not depend on the declarations";
}
} // namespace
