/*
 * Runs small Lua modules in event script nodes and checks what they were called with, sent or
 * logged. The modules leave their findings in Lua globals, and the tests read or set these between
 * blocks, in the state the node's own callbacks run in. Most tests make the node, prepare it, take
 * the log lines once to drop what loading wrote, and then run blocks and compare globals, output
 * queues or new lines. That first taking matters wherever lines are compared exactly, since a
 * taking returns everything logged since the one before. Tests of loading skip the preparing and
 * look at the lines or tables straight after the node is made.
 */
#include "nodes/events/event_script.h"

#include "scripting/lua_realtime.h"
#include "tests/nodes/events/event_script_fixture.h"
#include "tests/support/scripting/lua_test_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolvin
{
namespace
{
    using test::noteOn;
    using Lines = std::vector<std::string>;

    /** A module that records every call into the global "calls": "E start lenBeats lenSeconds"
        for an event, "I start length" for an interval (samples at 48 kHz). */
    constexpr const char* recorder = R"(
calls = {}
local function at (t) return math.floor (t.posBeats * 24000 + 0.5) end
return {
    onEvent = function (e, t) calls[#calls + 1] = string.format ('E%d %g %g', at (t), t.lenBeats, t.lenSeconds) end,
    onInterval = function (t) calls[#calls + 1] = string.format ('I%d %d', at (t), math.floor (t.lenSeconds * 48000 + 0.5)) end,
    outputs = {},
})";

    /** Sends from onEvent and onInterval what the globals eventSends and intervalSends hold:
        lists of { delay, table }; a delay "len" stands for the interval's length. */
    constexpr const char* sender = R"(
local notes = {}
eventSends, intervalSends = {}, {}
local function sendAll (list, t)
    for _, s in ipairs (list) do
        notes:send (s[2] or { address = '/note/on', midiNote = 60 }, s[1] == 'len' and t.lenBeats or s[1])
    end
end
return {
    onEvent = function (e, t) sendAll (eventSends, t) end,
    onInterval = function (t) sendAll (intervalSends, t) end,
    outputs = { notes = notes },
})";

    // At 120 bpm and 48 kHz a beat is 24000 samples, the factor with which the recorder turns
    // beats back into sample positions. A test that changes the tempo can't read the recorder's
    // positions as samples.
    BlockContext block (int samples, double bpm = 120.0)
    {
        BlockContext context;
        context.numSamples = samples;
        context.bpm = bpm;
        return context;
    }

    // The times keep the queue's order, so comparing them checks the order of the events as well.
    std::vector<std::int32_t> timesOf (const EventQueue& queue)
    {
        std::vector<std::int32_t> times;
        for (const auto& event : queue)
            times.push_back (event.time);
        return times;
    }

    class EventScriptTest : public testing::Test
    {
    protected:
        // Looks the state up through the environment and the finder, so it is the one the
        // fixture's modules were loaded into and their globals can be seen from here.
        lua_State* state() { return fixture.environment.getLuaRealtime (fixture.finder).getState(); }
        // The result is taken as a string, so the code has to return one: numbers go through
        // tostring, and code run just for its effect ends in return ''.
        std::string eval (const std::string& code) { return test::evalLua (state(), code).as<std::string>(); }
        // Empties the list while reading it, so each case sees the calls of its own block.
        // Replacing the table works because the recorder looks up the global anew at each call.
        std::string calls() { return eval ("local c = table.concat (calls, ',') calls = {} return c"); }

        // GoogleTest builds the test class anew for each test, so globals, module files and log
        // lines don't pass from one test to the next.
        test::EventScriptFixture fixture;
    };

    // Intervals fill the gaps between events and together cover the block: events at 0, 0 and 10
    // in 64 samples leave intervals of 10 and 54. No interval of length 0 is called, neither
    // between two events at the same time nor for an empty block.
    TEST_F (EventScriptTest, TheBlockIsCutAtItsEvents)
    {
        fixture.make (recorder);
        fixture.prepare();
        struct Case
        {
            std::vector<std::int32_t> times;
            int samples;
            const char* calls;
        };
        const Case cases[] = {
            { { 0, 0, 10 }, 64, "E0 0 0,E0 0 0,I0 10,E10 0 0,I10 54" },
            // An event behind the position is handled at the position.
            { { 5, 3 }, 64, "I0 5,E5 0 0,E5 0 0,I5 59" },
            { {}, 64, "I0 64" },
            { {}, 0, "" },
        };
        // One node runs all the cases in turn, yet the expected positions begin at 0 each time, as
        // each block gets a fresh context.
        for (const auto& c : cases)
        {
            std::vector<Event> events;
            for (const auto time : c.times)
                events.push_back (noteOn (60, time));
            // The events go in as listed, unsorted. For times 5 and 3 the position is already 5
            // when the second one comes up, so it is recorded at 5 and the last interval is 64 - 5
            // = 59 samples.
            fixture.process (events, block (c.samples));
            EXPECT_EQ (calls(), c.calls) << c.calls;
        }
    }

    // A failing onInterval must neither stop the rest of the block nor silence later errors. The
    // events are counted in a global to show that they still arrive.
    TEST_F (EventScriptTest, AnErrorInOnIntervalIsLoggedEachTimeAndEventsStillRun)
    {
        fixture.make ("events = 0 return { onInterval = function () error ('interval fails') end, "
                      "onEvent = function () events = events + 1 end, outputs = {} }");
        fixture.prepare();
        fixture.takeLines();
        fixture.process ({ noteOn (60, 10), noteOn (61, 20) }, block (64));
        const auto lines = fixture.takeLines();
        // Events at 10 and 20 cut the 64 samples into intervals of 10, 10 and 44, so the function
        // fails three times. The lines are searched for the message, since the error text may
        // carry more than that.
        EXPECT_EQ (std::count_if (lines.begin(), lines.end(),
                                  [] (const std::string& line) { return line.find ("interval fails") != line.npos; }),
                   3);
        EXPECT_EQ (eval ("return tostring (events)"), "2");
    }

    // The callback never returns by itself, so the test can finish only if the node breaks it off.
    // The same line in each of the three blocks shows that the script is called again after a stop
    // and not switched off.
    TEST_F (EventScriptTest, ALoopingCallbackIsStoppedEveryBlock)
    {
        fixture.make ("return { onEvent = function () while true do end end, outputs = {} }");
        fixture.prepare();
        fixture.takeLines();
        for (int b = 0; b < 3; ++b)
        {
            fixture.process ({ noteOn (60) }, block (64));
            EXPECT_EQ (fixture.takeLines(),
                       Lines { "EventScript 'script': callback stopped, instruction limit reached" });
        }
    }

    // Each event keeps one more string of 256 KiB in a global, where the collector can't free it.
    // Over 40 blocks of two events that is up to 80 strings, or 20 MiB, which is meant to be more
    // than the default arena holds.
    TEST_F (EventScriptTest, ExhaustedMemoryEndsTheBlocksCallsAndIsLoggedOncePerBurst)
    {
        fixture.make ("calls = 0 return { outputs = {}, onReset = function () hog = nil calls = 0 end, "
                      "onEvent = function () calls = calls + 1 hog = hog or {} "
                      "hog[#hog + 1] = string.rep ('x', 1 << 18) end }");
        fixture.prepare();
        fixture.takeLines();
        int exhausted = 0;
        for (int b = 0; b < 40; ++b)
        {
            fixture.process ({ noteOn (60, 1), noteOn (61, 2) }, block (64));
            for (const auto& line : fixture.takeLines())
                exhausted += line == "EventScript memory is exhausted! Happened in script: script" ? 1 : 0;
        }
        // The blocks go on after the memory has run out, so a message for each failing block would
        // give a count well above 1.
        EXPECT_EQ (exhausted, 1);
        // Freed memory lets the script run again.
        fixture.node->reset();
        // The module's onReset has dropped the strings and set the count to 0, so a count of 2
        // means that both events of this block ran to the end of the counting step.
        fixture.process ({ noteOn (60, 1), noteOn (61, 2) }, block (64));
        EXPECT_EQ (eval ("return tostring (calls)"), "2");
    }

    // The module replaces the global collectgarbage with a wrapper that counts and then calls the
    // original, kept in a local. The count therefore depends on collections being made through
    // that global.
    TEST_F (EventScriptTest, LowMemoryCollectsAfterEveryBlockAndWarnsEvery200th)
    {
        // The arena of 240 KiB is small enough that the node is short of memory in each block,
        // though the module itself does nothing. It needs a fixture of its own, as the size is
        // fixed at construction.
        test::EventScriptFixture small (240 * 1024);
        small.make ("local collect = collectgarbage collections = 0 "
                    "collectgarbage = function (...) collections = collections + 1 return collect (...) end "
                    "return { onInterval = function () end, outputs = {} }");
        small.prepare();
        small.takeLines();
        lua_State* L = small.environment.getLuaRealtime (small.finder).getState();
        // Loading and preparing may already have collected, so the count is taken here and
        // subtracted at the end.
        const auto before = test::evalLua (L, "return collections").as<int>();
        int warnings = 0;
        for (int b = 0; b < 300; ++b)
        {
            small.process ({}, block (64));
            for (const auto& line : small.takeLines())
                warnings += line == "EventScript emergency garbage collection" ? 1 : 0;
        }
        // Two warnings in 300 blocks fit one at the start and one 200 blocks later; if the first
        // had to wait for the 200th block, there would be just one.
        EXPECT_EQ (warnings, 2);
        EXPECT_EQ (test::evalLua (L, "return collections").as<int>() - before, 300);
    }

    // Delays are in beats and count from the start of the interval that sends them. The cases
    // cover where an accepted send lands and which line explains a dropped one.
    TEST_F (EventScriptTest, SendsLandAtTheirDelays)
    {
        struct Case
        {
            const char* what;
            const char* eventSends;
            const char* intervalSends;
            std::vector<std::int32_t> times;
            Lines lines;
        };
        // At 24000 samples a beat, 0.001 beats are 24 samples, giving 24 and 40 + 24 = 64. A delay
        // of the whole interval would fall on 40 and 100, which belong to what follows, so it is
        // moved to the last samples, 39 and 99. A string counts as 0. A delay of 1 beat is far
        // past either interval and is dropped in both, hence the doubled lines.
        const Case cases[] = {
            { "delay 0 from onEvent", "{ { 0 } }", "{}", { 40 }, {} },
            { "a delay from onEvent",
              "{ { 0.5 } }",
              "{}",
              {},
              { "script", "Dropping delayed event: use a delay of 0 when sending from 'onEvent'" } },
            { "0.001 beats into an interval", "{}", "{ { 0.001 } }", { 24, 64 }, {} },
            { "the interval's length", "{}", "{ { 'len' } }", { 39, 99 }, {} },
            { "a negative delay",
              "{}",
              "{ { -0.001 } }",
              {},
              { "script", "Dropping delayed event: was negative", "script", "Dropping delayed event: was negative" } },
            { "a string delay", "{}", "{ { 'soon' } }", { 0, 40 }, {} },
            { "a delay past the interval",
              "{}",
              "{ { 1 } }",
              {},
              { "script",
                "Dropping delayed event: use a delay less than interval length when sending from 'onInterval'",
                "script",
                "Dropping delayed event: use a delay less than interval length when sending from 'onInterval'" } },
            { "a malformed event",
              "{ { 0, { address = '/nope' } } }",
              "{}",
              {},
              { "script", "Ignoring event, unrecognized address:", "/nope",
                "hint: Custom addresses should begin '/u/' or '/user/'." } },
        };
        fixture.make (sender);
        fixture.prepare();
        fixture.takeLines();
        // All cases share one node, so the expected times also show that events of an earlier case
        // don't remain in the output.
        for (const auto& c : cases)
        {
            // Both globals are set for each case, as a list left from the case before would send
            // again.
            eval (std::string ("eventSends, intervalSends = ") + c.eventSends + ", " + c.intervalSends + " return ''");
            // 100 samples at 48 kHz and 120 bpm, cut at 40: intervals of 40 and 60 samples.
            fixture.process ({ noteOn (60, 40) }, block (100));
            EXPECT_EQ (timesOf (fixture.output ("notes")), c.times) << c.what;
            EXPECT_EQ (fixture.takeLines(), c.lines) << c.what;
        }
    }

    // A delay in beats can't be turned into samples when the tempo is NaN or infinite. The event
    // is still sent, at sample 0, where 120 bpm would have put it at 24.
    TEST_F (EventScriptTest, ATempoWithoutMeaningSendsAtTheIntervalsStart)
    {
        fixture.make (sender);
        fixture.prepare();
        eval ("intervalSends = { { 0.001 } } return ''");
        for (const auto bpm : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        {
            fixture.process ({}, block (100, bpm));
            EXPECT_EQ (timesOf (fixture.output ("notes")), std::vector<std::int32_t> { 0 }) << bpm;
        }
    }

    // The colon call passes the table itself as first argument and sends one event. The dot call
    // passes the event in that place and nothing as the event, which is reported as lua_nil.
    TEST_F (EventScriptTest, OneTableUnderTwoOutputsSendsThroughTheLaterAndADotCallSendsNothing)
    {
        fixture.make ("local shared = {} port = shared return { outputs = { a = shared, b = shared }, "
                      "onEvent = function () shared:send ({ address = '/note/on', midiNote = 60 }) "
                      "shared.send ({ address = '/note/on', midiNote = 60 }) end }");
        fixture.prepare();
        fixture.takeLines();
        fixture.process ({ noteOn (60) }, block (64));
        // The sizes are added because Lua promises no order for a table's keys, so either name may
        // be the later one.
        EXPECT_EQ (fixture.output ("a").size() + fixture.output ("b").size(), 1u);
        EXPECT_EQ (fixture.takeLines(), (Lines { "script", "Ignoring event, invalid type:", "lua_nil" }));
    }

    // The global "kept" holds on to the output table after its node is destroyed. A second node's
    // script then calls send on it, which must neither reach the old node nor log anything.
    TEST_F (EventScriptTest, ASendKeptAfterItsNodeIsGoneDoesNothing)
    {
        fixture.make (
            "local notes = {} kept = notes return { outputs = { notes = notes }, onEvent = function () end }");
        // This is the reset of the unique_ptr, which destroys the node, not the node's own reset.
        // The Lua state belongs to the environment and lives on, and "kept" with it.
        fixture.node.reset();
        fixture.writeModule ("caller", "return { outputs = {}, onEvent = function () "
                                       "kept:send ({ address = '/note/on', midiNote = 60 }) end }");
        fixture.tree.setProperty (ids::script, "caller", nullptr);
        fixture.makeFromTree();
        fixture.prepare();
        fixture.takeLines();
        fixture.process ({ noteOn (60) }, block (64));
        EXPECT_EQ (fixture.takeLines(), Lines {});
    }

    // Values in the tree are copied into the module's parameter tables. A table with
    // broadcastChange is told the key, the new and the old value, while a plain table is just
    // written to.
    TEST_F (EventScriptTest, ParametersAreMirroredAndAnUnchangedValueBroadcastsNothing)
    {
        DataTree gain (ids::NumberParameter, { { ids::objectName, "gain" }, { ids::value, 0.5 } });
        DataTree plain (ids::NumberParameter, { { ids::objectName, "plain" }, { ids::value, 2 } });
        fixture.make ("changes = {} plain = {} "
                      "local gain = { __meta = {}, __props = { value = 0.5 } } "
                      "function gain.broadcastChange (self, key, new, old) "
                      "changes[#changes + 1] = key .. '=' .. tostring (new) .. '<' .. tostring (old) end "
                      "return { outputs = {}, onEvent = function () end, parameters = { gain = gain, plain = plain } }",
                      { gain, plain });
        // Every property but the name reaches the tables at loading.
        EXPECT_EQ (eval ("local keys = {} for k, v in pairs (plain) do keys[#keys + 1] = k .. '=' .. tostring (v) end "
                         "return table.concat (keys, ',')"),
                   "value=2");
        // The tree's value and the one in __props are both 0.5, so loading changes nothing and
        // must not broadcast.
        EXPECT_EQ (eval ("return table.concat (changes, ',')"), "");
        // No block runs between this change and the check, so the value has to reach the table
        // within the call.
        gain.setProperty (ids::value, 0.75, nullptr);
        EXPECT_EQ (eval ("return table.concat (changes, ',')"), "value=0.75<0.5");
    }

    // Each case lists all the lines that loading should write, both for broken modules and for
    // parameters that the tree and the module don't agree on.
    TEST_F (EventScriptTest, LoadingReportsWhatTheModuleLacks)
    {
        struct Case
        {
            const char* what;
            // A var and not a string, because one case puts the number 5 into the property.
            juce::var script;
            const char* code;
            std::vector<DataTree> children;
            Lines expected;
        };
        const auto parameter = [] (const char* name) {
            return DataTree (ids::NumberParameter, { { ids::objectName, name }, { ids::value, 0.0 } });
        };
        const Case cases[] = {
            { "no outputs",
              "script",
              "return { onEvent = function () end }",
              {},
              { "EventScript script 'script' returns nil/invalid 'outputs' table, will do nothing." } },
            { "a number",
              "script",
              "return 5",
              {},
              { "EventScript script 'script' returns no onInterval or onEvent function, will do nothing." } },
            { "a number as script", 5, "", {}, { "EventScript 'script' has no script property" } },
            { "an empty script", "", "", {}, { "EventScript 'script' has no script property" } },
            { "bad output keys and values",
              "script",
              "return { onEvent = print, outputs = { notes = {}, [1] = {} } }",
              {},
              { "Ignoring output port in event script 'script', invalid key type: '1'" } },
            { "a string output",
              "script",
              "return { onEvent = print, outputs = { notes = 'x' } }",
              {},
              { "Ignoring output port in event script 'script', invalid value type: 'x', should be a table." } },
            { "parameters on both sides",
              "script",
              "return { onEvent = print, outputs = {}, parameters = { ghost = {}, [2.5] = {}, odd = 1 } }",
              { parameter ("declared") },
              { "Ignoring parameter in event script 'script', invalid key type: '2.5'",
                "Ignoring parameter in event script 'script', invalid value type: '1', should be a table or object.",
                "Ignoring parameter 'ghost' in event script 'script', not declared by main script.",
                "Parameter 'declared' declared in the main script was not defined in event script 'script'. Not "
                "connected" } },
            { "no parameters table",
              "script",
              "return { onEvent = print, outputs = {} }",
              { parameter ("declared") },
              { "EventScript script 'script' returns nil/invalid 'parameters' table, but parameters were defined in "
                "the main script." } },
        };
        for (const auto& c : cases)
        {
            // Each case gets an environment of its own, since all of them write a module named
            // "script" and one loaded earlier must not stand in for it.
            test::EventScriptFixture each;
            each.writeModule ("script", c.code);
            each.tree.setProperty (ids::script, c.script, nullptr);
            for (auto child : c.children)
                each.tree.addChild (child, -1, nullptr);
            each.makeFromTree();
            auto lines = each.takeLines();
            // The lines are looked for in any order, because Lua gives none for the keys of the
            // tables being walked. The comparison of the sizes below then rules out extra lines.
            for (const auto& expected : c.expected)
                EXPECT_NE (std::find (lines.begin(), lines.end(), expected), lines.end()) << c.what << ": " << expected;
            EXPECT_EQ (lines.size(), c.expected.size()) << c.what;
        }
    }

    // The gain table is empty and has a __newindex, so writing the tree's value into it while
    // loading calls the script, which tries to send before the node is ready.
    TEST_F (EventScriptTest, OutputsFollowEventsInAndASendDuringLoadingIsRefused)
    {
        DataTree gain (ids::NumberParameter, { { ids::objectName, "gain" }, { ids::value, 0.5 } });
        auto& node =
            fixture.make ("local notes = {} local gain = {} setmetatable (gain, { __newindex = function (t, k, v) "
                          "notes:send ({ address = '/note/on', midiNote = 60 }) end }) "
                          "return { outputs = { notes = notes }, onEvent = print, parameters = { gain = gain } }",
                          { gain });
        // The input comes first and the script's outputs after it, so code that finds ports by
        // index can count on eventsIn at 0.
        ASSERT_EQ (node.getPorts().size(), 2u);
        EXPECT_EQ (node.getPorts()[0]->getName(), ids::eventsIn);
        EXPECT_EQ (node.getPorts()[1]->getName().toString(), "notes");
        // The value is the one property besides the name, so there is one write, one refused send
        // and one message.
        EXPECT_EQ (fixture.takeLines(),
                   (Lines { "script", "Ignoring event sent before onReset, address:", "/note/on" }));
    }
} // namespace
} // namespace tolvin
