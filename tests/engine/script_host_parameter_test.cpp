/*
 * Checks the two-way link between a host's parameter and a property in a data tree. A value set by
 * the host is held by the parameter and written to the target at the next tick, without being
 * reported back. An edit of the target goes to the host at once, inside a gesture that later ticks
 * close, except when the edit happens while a tick applies queued changes. Most tests share a
 * fixture with a clock moved by hand, so gesture timing is exact and needs no waiting. The rest
 * cover conversion, text, steps, rebinding, destruction and slots that can be freed again.
 */
#include "engine/host_parameter_ticker.h"
#include "engine/script_host_parameter.h"
#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "tests/engine/host_binding_fixture.h"
#include "tests/engine/host_parameter_test_fixtures.h"
#include "tests/support/case_name.h"
#include "tests/support/log_capture.h"
#include "tests/support/lua_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace
{
using tolvin::test::PrintTo;

using namespace tolvin;
using test::bindTo;
using test::HostEventRecorder;
using test::luaTable;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

/** A parameter "Cutoff" and the engine's tick over it, on a clock the test moves. */
struct TickFixture
{
    // Listening starts before a test binds a target, so anything that binding reported would show
    // up in the events too.
    TickFixture() { parameter.addListener (&host); }

    // The callback stands for the engine applying its queued real-time changes, and runs within
    // the tick. By default it changes nothing.
    void tick (const std::function<void()>& applyQueuedChanges = [] {})
    {
        ticker.tick ({ &parameter }, applyQueuedChanges);
    }

    /** Ticks every 16 ms until the clock reaches untilMs. */
    void tickEvery16MsUntil (std::uint32_t untilMs)
    {
        // The clock stops at the last full step and does not jump to untilMs: from 0, a call with
        // 20 ticks once, at 16, and a following call with 60 ticks at 32 and 48.
        while (nowMs + 16 <= untilMs)
        {
            nowMs += 16;
            tick();
        }
    }

    test::LuaLogCapture log;
    std::uint32_t nowMs = 0;
    // Reads nowMs through this at each call, so a test moves time by changing the field, and the
    // fixture must stay at one address.
    HostParameterTicker ticker { [this] { return nowMs; } };
    // Must stay declared before the parameter. Members are destroyed in reverse order, and a
    // parameter destroyed with an open gesture still reports its end to this listener.
    HostEventRecorder host;
    ScriptHostParameter parameter { { "cutoff", 2 }, "Cutoff" };
};

TEST (ScriptHostParameter, UnboundParameterConvertsOverZeroToOne)
{
    ScriptHostParameter parameter { { "cutoff", 3 }, "Cutoff" };
    EXPECT_EQ (parameter.getParameterID(), "cutoff");
    EXPECT_EQ (parameter.getVersionHint(), 3);
    EXPECT_EQ (parameter.getValue(), 0.0f);
    EXPECT_EQ (parameter.getDefaultValue(), 0.0f);
    EXPECT_EQ (parameter.getNumSteps(), 0);
    EXPECT_FALSE (parameter.isDiscrete());
    EXPECT_EQ (parameter.getLabel(), "");
    // A length of 0 means no limit, so the text comes whole, with three decimals.
    EXPECT_EQ (parameter.getText (0.0f, 0), "0.000");
    EXPECT_EQ (parameter.getText (0.25f, 0), "0.250");
    EXPECT_FLOAT_EQ (parameter.getValueForText ("0.75"), 0.75f);
    EXPECT_TRUE (parameter.isAutomatable());
    EXPECT_FALSE (parameter.getTarget().isValid());
}

TEST (ScriptHostParameter, NamesAreWholeAndTextsAreCutToTheHostsLength)
{
    ScriptHostParameter parameter { { "cutoff", 1 }, "Cutoff" };
    test::HostBindingFixture targetFixture {
        ids::NumberParameter, { { ids::min, 20 }, { ids::max, 20000 }, { ids::value, 440 }, { ids::unit, "Hz" } }
    };
    bindTo (parameter, targetFixture.target);

    // The name ignores the length of 3, while the text below obeys it: "440.000Hz" becomes "440".
    // Lengths of 0 and 40 both leave it whole.
    EXPECT_EQ (parameter.getName (3), "Cutoff");
    EXPECT_EQ (parameter.getLabel(), "Hz");
    EXPECT_EQ (parameter.getText (parameter.getValue(), 0), "440.000Hz");
    EXPECT_EQ (parameter.getText (parameter.getValue(), 3), "440");
    EXPECT_EQ (parameter.getText (parameter.getValue(), 40), "440.000Hz");
}

struct StepsCase
{
    const char* what;
    juce::Identifier type;
    int exposedCount; ///< no "exposed" when negative
    // What getNumSteps() should return; 0 also means that the parameter is not discrete.
    int steps;
};

class ScriptHostParameterSteps : public ::testing::TestWithParam<StepsCase>
{
};

TEST_P (ScriptHostParameterSteps, AreTheChoicesOfAListOfTwoTo2048)
{
    const auto& c = GetParam();
    test::LuaLogCapture log;
    test::HostBindingFixture targetFixture { c.type, {} };
    auto& target = targetFixture.target;

    // A negative count leaves the property out altogether, which differs from an empty list and
    // gives the plain range case.
    if (c.exposedCount >= 0)
    {
        var::ArrayMap exposed;
        // Choices are texts such as "c0" and "c1", listed numbers are 0, 1, 2 and so on, so both
        // kinds of target run through the same check.
        for (int i = 0; i < c.exposedCount; ++i)
            exposed.array.add (c.type == ids::ChoiceParameter ? juce::var ("c" + juce::String (i)) : juce::var (i));
        target.setProperty (ids::exposed, var::ArrayMap::clone (exposed), nullptr);
    }

    ScriptHostParameter parameter { { "mode", 1 }, "Mode" };
    bindTo (parameter, target);
    EXPECT_EQ (parameter.getNumSteps(), c.steps);
    EXPECT_EQ (parameter.isDiscrete(), c.steps != 0);
    // Holds for two choices as well: two steps do not make the parameter a switch.
    EXPECT_FALSE (parameter.isBoolean());
}

// The cases sit on both sides of each limit: 1 choice gives no steps and 2 give 2, while 2048 give
// 2048 and 2049 give none. The upper limit applies to listed numbers too.
INSTANTIATE_TEST_SUITE_P (Targets, ScriptHostParameterSteps,
                          ::testing::Values (StepsCase { "one choice", ids::ChoiceParameter, 1, 0 },
                                             StepsCase { "two choices", ids::ChoiceParameter, 2, 2 },
                                             StepsCase { "2048 choices", ids::ChoiceParameter, 2048, 2048 },
                                             StepsCase { "2049 choices", ids::ChoiceParameter, 2049, 0 },
                                             StepsCase { "three listed numbers", ids::NumberParameter, 3, 3 },
                                             StepsCase { "2049 listed numbers", ids::NumberParameter, 2049, 0 },
                                             StepsCase { "a range", ids::NumberParameter, -1, 0 }));

TEST (ScriptHostParameter, ChoiceTargetHasNoLabelAndStepsThroughItsTexts)
{
    test::LuaLogCapture log;
    // The unit is set although the parameter should not use it, so the empty label shows that a
    // choice ignores it.
    test::HostBindingFixture targetFixture {
        ids::ChoiceParameter,
        { { ids::exposed, luaTable ({ "low", "mid", "high" }) }, { ids::value, "mid" }, { ids::unit, "Hz" } }
    };
    auto& target = targetFixture.target;
    ScriptHostParameter parameter { { "mode", 1 }, "Mode" };
    bindTo (parameter, target);

    EXPECT_EQ (parameter.getLabel(), "");
    // "mid" has index 1 of 0 to 2, so its value is 1 / 2 = 0.5, and 1.0 is the last choice,
    // "high".
    EXPECT_FLOAT_EQ (parameter.getValue(), 0.5f);
    EXPECT_EQ (parameter.getText (1.0f, 0), "high");
}

struct SetValueCase
{
    float requested;
    // What the parameter holds straight after setValue(), before any tick.
    float stored;
    std::optional<double> written; ///< the target's "value" after a tick, when it changes
};

class ScriptHostParameterSetValue : public ::testing::TestWithParam<SetValueCase>
{
};

TEST_P (ScriptHostParameterSetValue, ClampsIgnoresNaNAndWritesOnlyAChange)
{
    TickFixture f;
    // Without a range the property runs from 0 to 1, so its value and the parameter's are the same
    // number.
    test::HostBindingFixture targetFixture { ids::NumberParameter, { { ids::value, 0.5 } } };
    auto& target = targetFixture.target;
    bindTo (f.parameter, target);

    f.parameter.setValue (GetParam().requested);
    EXPECT_EQ (f.parameter.getValue(), GetParam().stored);

    f.tick();
    // When no write is expected, the target must still hold its starting 0.5.
    EXPECT_EQ (static_cast<double> (target.getProperty (ids::value)), GetParam().written.value_or (0.5));
    // The host set this value itself, so neither a gesture nor a value may come back to it.
    EXPECT_THAT (f.host.events, IsEmpty());
}

// Values beyond either end are clamped and written. NaN leaves the held 0.5 alone, and asking for
// the 0.5 already held writes nothing.
INSTANTIATE_TEST_SUITE_P (Values, ScriptHostParameterSetValue,
                          ::testing::Values (SetValueCase { 1.5f, 1.0f, 1.0 }, SetValueCase { -2.0f, 0.0f, 0.0 },
                                             SetValueCase { 0.25f, 0.25f, 0.25 },
                                             SetValueCase { std::numeric_limits<float>::quiet_NaN(), 0.5f, {} },
                                             SetValueCase { 0.5f, 0.5f, {} }));

TEST (ScriptHostParameter, SetValueWithTheValueHeldMarksNoChange)
{
    TickFixture f;
    test::HostBindingFixture targetFixture { ids::NumberParameter, { { ids::value, 0.25 } } };
    auto& target = targetFixture.target;
    bindTo (f.parameter, target);

    // Moved while the engine drains its real-time changes: the host is not told, so it still holds 0.25.
    auto quietTarget = target;
    f.tick ([&] { quietTarget.setProperty (ids::value, 0.75, nullptr); });
    // The test needs the two sides to differ here: the target is at 0.75 and the parameter at
    // 0.25. With equal values the final check would prove nothing.
    ASSERT_EQ (f.parameter.getValue(), 0.25f);

    // Equal to the value held, so nothing is marked for writing. Otherwise the next tick would put
    // 0.25 over the engine's 0.75.
    f.parameter.setValue (0.25f);
    f.tick();
    EXPECT_EQ (target.getProperty (ids::value), juce::var (0.75));
}

TEST (ScriptHostParameter, HostValueReachesTheTargetAtTheNextTickWithoutAGesture)
{
    TickFixture f;
    test::HostBindingFixture targetFixture {
        ids::NumberParameter, { { ids::min, 20 }, { ids::max, 20000 }, { ids::curve, "exp" }, { ids::value, 20 } }
    };
    auto& target = targetFixture.target;
    bindTo (f.parameter, target);

    f.parameter.setValue (0.5f);
    // setValue() leaves the target alone; the write waits for the tick.
    EXPECT_EQ (target.getProperty (ids::value), juce::var (20));

    f.tick();
    // Halfway along the exponential curve is the geometric mean of the ends: 20 × sqrt (20000 /
    // 20) = 632.456.
    EXPECT_NEAR (static_cast<double> (target.getProperty (ids::value)), 632.456, 1e-3);
    EXPECT_FALSE (f.parameter.isGestureOpen());
    EXPECT_THAT (f.host.events, IsEmpty());

    // The write was taken as the host's own; later target edits are reported again.
    target.setProperty (ids::value, 20000, nullptr);
    EXPECT_THAT (f.host.events, ElementsAre ("begin", "value 1.000"));
}

TEST (ScriptHostParameter, HostValueOfAChoiceTargetIsWrittenAsTheChoiceText)
{
    TickFixture f;
    test::HostBindingFixture targetFixture {
        ids::ChoiceParameter, { { ids::exposed, luaTable ({ "low", "mid", "high" }) }, { ids::value, "low" } }
    };
    auto& target = targetFixture.target;
    bindTo (f.parameter, target);

    // Between choices the nearest one wins: 0.4 is closer to 0.5, which is "mid", than to 0, which
    // is "low".
    f.parameter.setValue (0.4f);
    f.tick();
    EXPECT_EQ (target.getProperty (ids::value), juce::var ("mid"));

    // Called outside a tick as well, the write is not reported back.
    f.parameter.setValue (1.0f);
    f.parameter.applyHostValue();
    EXPECT_EQ (target.getProperty (ids::value), juce::var ("high"));
    EXPECT_THAT (f.host.events, IsEmpty());
}

TEST (ScriptHostParameter, ATargetEditSupersedesAHostValueNotYetWritten)
{
    TickFixture f;
    test::HostBindingFixture targetFixture { ids::NumberParameter, { { ids::value, 0.0 } } };
    auto& target = targetFixture.target;
    bindTo (f.parameter, target);

    // This value is still waiting when the target is edited. The later edit wins on both sides, so
    // the tick must not write 0.5 over it.
    f.parameter.setValue (0.5f);
    target.setProperty (ids::value, 0.75, nullptr);
    f.tick();
    EXPECT_EQ (target.getProperty (ids::value), juce::var (0.75));
    EXPECT_EQ (f.parameter.getValue(), 0.75f);
}

TEST (ScriptHostParameter, TargetChangesInOneBurstAreOneGestureEndedAHundredMsAfterTheTickBeforeTheLast)
{
    TickFixture f;
    test::HostBindingFixture targetFixture { ids::NumberParameter, { { ids::value, 0.0 } } };
    auto& target = targetFixture.target;
    bindTo (f.parameter, target);

    // Ticks once, at 16, so the first edit happens with the clock at 16.
    f.tickEvery16MsUntil (20);
    target.setProperty (ids::value, 0.25, nullptr);
    f.tickEvery16MsUntil (60); // 40 ms later, after the tick at 48
    target.setProperty (ids::value, 0.5, nullptr);
    EXPECT_THAT (f.host.events, ElementsAre ("begin", "value 0.250", "value 0.500"));

    // The first edit is now 128 ms old, so only the second can be keeping the gesture open. The
    // ticks move in steps of 16, so the next one, at 160, is the first that lies more than 100 ms
    // after 48.
    f.tickEvery16MsUntil (144); // 96 ms after the tick at 48
    EXPECT_TRUE (f.parameter.isGestureOpen());
    f.tickEvery16MsUntil (160);
    EXPECT_FALSE (f.parameter.isGestureOpen());
    EXPECT_THAT (f.host.events, ElementsAre ("begin", "value 0.250", "value 0.500", "end"));

    // The gesture has ended, so another edit opens a new one and does not continue the old.
    target.setProperty (ids::value, 1.0, nullptr);
    EXPECT_THAT (f.host.events, ElementsAre ("begin", "value 0.250", "value 0.500", "end", "begin", "value 1.000"));
}

TEST (ScriptHostParameter, AWrappedMillisecondCounterEndsTheGesture)
{
    TickFixture f;
    test::HostBindingFixture targetFixture { ids::NumberParameter, { { ids::value, 0.0 } } };
    auto& target = targetFixture.target;
    bindTo (f.parameter, target);

    f.nowMs = 0xffffffffu - 5;
    f.tick();
    target.setProperty (ids::value, 0.5, nullptr);
    ASSERT_TRUE (f.parameter.isGestureOpen());

    // Only 16 ms have passed, far less than a gesture normally stays open, so it is the wrap that
    // closes it. A clock that jumps back must not leave a gesture hanging.
    f.nowMs += 16; // wraps to 10
    f.tick();
    EXPECT_FALSE (f.parameter.isGestureOpen());
}

TEST (ScriptHostParameter, ChangesWhileTheEngineDrainsItsQueueAreNotReported)
{
    TickFixture f;
    test::HostBindingFixture targetFixture { ids::NumberParameter, { { ids::value, 0.0 } } };
    auto& target = targetFixture.target;
    bindTo (f.parameter, target);

    f.tick ([&] { target.setProperty (ids::value, 0.5, nullptr); });
    EXPECT_THAT (f.host.events, IsEmpty());
    EXPECT_FALSE (f.parameter.isGestureOpen());

    // The silence lasts only as long as the callback; once the tick is over, edits are reported
    // again.
    target.setProperty (ids::value, 0.75, nullptr);
    EXPECT_THAT (f.host.events, ElementsAre ("begin", "value 0.750"));
}

TEST (ScriptHostParameter, RebindingAndUnbindingLeaveTheOldTargetUnheard)
{
    TickFixture f;
    test::HostBindingFixture firstFixture { ids::NumberParameter, { { ids::value, 0.25 } } };
    auto& first = firstFixture.target;
    test::HostBindingFixture secondFixture { ids::NumberParameter, { { ids::value, 0.5 } } };
    auto& second = secondFixture.target;

    // The first target is not unbound by hand: binding the second must release it, or its edit
    // below would reach the host.
    bindTo (f.parameter, first);
    bindTo (f.parameter, second);
    EXPECT_EQ (f.parameter.getTarget(), second);
    EXPECT_EQ (f.parameter.getValue(), 0.5f);

    first.setProperty (ids::value, 1.0, nullptr);
    EXPECT_THAT (f.host.events, IsEmpty());

    f.parameter.unbind();
    EXPECT_FALSE (f.parameter.getTarget().isValid());
    second.setProperty (ids::value, 1.0, nullptr);
    EXPECT_THAT (f.host.events, IsEmpty());
    // Unbinding keeps the last value and does not fall back to 0, so the host sees no jump.
    EXPECT_EQ (f.parameter.getValue(), 0.5f);

    // Unbound, a host value goes nowhere.
    f.parameter.setValue (0.25f);
    f.tick();
    EXPECT_EQ (second.getProperty (ids::value), juce::var (1.0));
}

TEST (ScriptHostParameter, DestructionEndsAnOpenGestureAndStopsListeningToTheTarget)
{
    test::HostBindingFixture targetFixture { ids::NumberParameter, { { ids::value, 0.0 } } };
    auto& target = targetFixture.target;
    // Declared outside the inner block, because the parameter calls it from its destructor and it
    // must still exist then.
    HostEventRecorder host;
    {
        ScriptHostParameter parameter { { "cutoff", 1 }, "Cutoff" };
        parameter.addListener (&host);
        bindTo (parameter, target);
        target.setProperty (ids::value, 0.5, nullptr);
        ASSERT_TRUE (parameter.isGestureOpen());
    }
    EXPECT_THAT (host.events, ElementsAre ("begin", "value 0.500", "end"));

    // The target outlives the parameter, so an edit here would call a destroyed listener if the
    // parameter had not let go. The count stays at the three events already seen.
    target.setProperty (ids::value, 1.0, nullptr);
    EXPECT_EQ (host.events.size(), 3u);
}

TEST (ScriptHostParameter, SlotShowsItsPlaceholderUntilBoundAndAfterAReset)
{
    TickFixture f;
    // The placeholder makes this a slot that can be bound and freed again; until then the host
    // sees "-" and cannot automate it.
    ScriptHostParameter slot { { "slot1", 1 }, "Slot 1", HostParameterPlaceholder {} };
    EXPECT_EQ (slot.getName (0), "-");
    EXPECT_FALSE (slot.isAutomatable());
    EXPECT_TRUE (slot.isFreeSlot());
    // A parameter made without a placeholder also counts as free while it has no target.
    EXPECT_TRUE (f.parameter.isFreeSlot());

    test::HostBindingFixture targetFixture { ids::NumberParameter, { { ids::value, 0.5 } } };
    auto& target = targetFixture.target;
    slot.setTarget (AutomationParameterRecord {}, target, "Cutoff");
    EXPECT_EQ (slot.getName (0), "Cutoff");
    // A slot cuts its name to the length asked for, whereas the parameter with a fixed name
    // returned it whole for the same 3.
    EXPECT_EQ (slot.getName (3), "Cut");
    EXPECT_TRUE (slot.isAutomatable());
    EXPECT_FALSE (slot.isFreeSlot());

    HostEventRecorder host;
    slot.addListener (&host);
    target.setProperty (ids::value, 0.75, nullptr);
    // Called with a gesture open, so the reset must close it for the host as well as let go of the
    // target. That is the "end" expected below.
    slot.resetSlot();
    EXPECT_EQ (slot.getName (0), "-");
    EXPECT_FALSE (slot.isAutomatable());
    EXPECT_TRUE (slot.isFreeSlot());
    EXPECT_FALSE (slot.isGestureOpen());
    EXPECT_FALSE (slot.getTarget().isValid());

    target.setProperty (ids::value, 1.0, nullptr);
    // Needed because host is declared after the slot and destroyed before it, which would leave
    // the slot with a dangling listener.
    slot.removeListener (&host);
    EXPECT_THAT (host.events, ElementsAre ("begin", "value 0.750", "end"));
}
} // namespace
