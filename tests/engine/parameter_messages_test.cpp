/*
 * Changes a parameter's child to something the parameter corrects or refuses, and checks when the
 * resulting log lines appear. On the message thread they are logged during the change; from
 * another thread they wait in a queue until flushParameterMessages() is called or the parameter is
 * destroyed. The same change made both ways has to give the same words, save for text cut to fit,
 * and no counted realtime call on the other thread. Each run builds its own ParameterSet, so a
 * corrected child is not carried into the next.
 */
#include "engine/choice_parameter.h"
#include "engine/immutable_array_parameter.h"
#include "engine/number_parameter.h"
#include "engine/parameter_messages.h"
#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "tests/support/log_capture.h"
#include "tests/support/lua_table.h"
#include "tests/support/realtime_calls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace tolvin;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

/** A node "comp" with the parameters of every template, each with a child that a change can need to correct. */
struct ParameterSet
{
    // The children "listed" and "points" go in before the parameters of those names are made, as
    // they carry the exposed list and the array. The other children are not added here: making the
    // parameter adds them, and child() then finds them by name.
    ParameterSet()
    {
        node.addChild (DataTree (ids::NumberParameter, { { ids::objectName, "listed" },
                                                         { ids::exposed, test::luaTable ({ 1.0, 2.0, 4.0 }) } }),
                       -1, nullptr);
        node.addChild (
            DataTree (ids::Node, { { ids::objectName, "points" }, { ids::value, test::luaTable ({ 1.0, 2.0 }) } }), -1,
            nullptr);
        range = std::make_unique<NumberParameter<double>> ("gain", -60.0, 20.0, node, 0.0);
        count = std::make_unique<NumberParameter<int>> ("count", 1, 8, node, 2);
        listed = std::make_unique<NumberParameter<double>> ("listed", 0.0, 10.0, node, 1.0);
        mode = std::make_unique<ChoiceParameterOptionalCallback<0>> (
            "mode", std::vector<juce::Identifier> { "lowShelf", "highShelf" }, node, "lowShelf");
        points = std::make_unique<ImmutableArrayParameter> ("MultibandMeter", node, "points");
    }

    DataTree child (const char* name) const { return node.getChildWithProperty (ids::objectName, name); }

    // Declared ahead of the parameters, so it is destroyed after them.
    DataTree node { ids::Node, { { ids::objectName, "comp" } } };
    std::unique_ptr<NumberParameter<double>> range;
    std::unique_ptr<NumberParameter<int>> count;
    std::unique_ptr<NumberParameter<double>> listed;
    std::unique_ptr<ChoiceParameterOptionalCallback<0>> mode;
    std::unique_ptr<ImmutableArrayParameter> points;
};

/** One change of a parameter's child that the parameter corrects or refuses. */
struct CorrectionCase
{
    const char* what;
    const char* parameter;
    juce::Identifier property;
    // Called in the test body, so the tables are made there and not while the static array is
    // initialised.
    std::function<juce::var()> value;
};

// The limits are those set in ParameterSet: gain runs from -60 to 20 and count from 1 to 8, so a
// default of 30 and a maximum of 99 are too high. 3.5 lies within listed's range of 0 to 10 but is
// not one of its exposed values 1, 2 and 4.
const CorrectionCase correctionCases[] {
    { "valueAboveTheRange", "gain", ids::value, [] { return 1e30; } },
    { "valueBelowTheRange", "gain", ids::value, [] { return -1e30; } },
    { "defaultAboveTheRange", "gain", ids::defaultValue, [] { return 30.0; } },
    { "minimumAboveTheMaximum", "gain", ids::min, [] { return 50.0; } },
    { "minimumBelowTheSafeMinimum", "gain", ids::min, [] { return -100.0; } },
    { "maximumAboveTheSafeMaximum", "count", ids::max, [] { return 99; } },
    { "wholeValueAboveTheRange", "count", ids::value, [] { return 1e30; } },
    { "exposedChanged", "listed", ids::exposed, [] { return test::luaTable ({ 1.0 }); } },
    { "valueNotListed", "listed", ids::value, [] { return 3.5; } },
    { "choiceUnknown", "mode", ids::value, [] { return "bandShelf"; } },
    { "choiceTextCutToFit", "mode", ids::value, [] { return juce::String::repeatedString ("x", 200); } },
    { "arrayReplaced", "points", ids::value, [] { return test::luaTable ({ 3.0 }); } },
};

class ParameterMessagesTest : public ::testing::TestWithParam<CorrectionCase>
{
};

/** The lines and calls of one change made on a thread of its own, and the lines of the same change made on the
    message thread. */
TEST_P (ParameterMessagesTest, OffTheMessageThreadACorrectionCallsNothingAndIsLoggedLaterInTheSameWords)
{
    const auto& change = GetParam();
    const auto value = change.value();

    std::vector<std::string> atOnce;
    {
        // This run ends with its scope, so the second one starts with uncorrected parameters and a
        // capture of its own.
        ParameterSet parameters;
        const test::LuaLogCapture log;
        parameters.child (change.parameter).setProperty (change.property, value, nullptr);
        atOnce = log.texts();
    }
    // A case that logged nothing here would compare two empty lists below and prove nothing.
    ASSERT_THAT (atOnce, ::testing::Not (IsEmpty()));

    ParameterSet parameters;
    const test::LuaLogCapture log;
    auto child = parameters.child (change.parameter);
    // Held here, as the engine holds what its copy drops, so that the change frees nothing.
    const auto previous = child.getProperty (change.property);
    std::size_t calls = 0;
    std::string firstCall;
    std::thread processing (
        [&]
        {
            // Counts around the one call under test. The count is read before the name is stored,
            // so an allocation made by the string is not in it.
            const test::ScopedRealtimeCallCounter counter;
            child.setProperty (change.property, value, nullptr);
            calls = counter.getCount();
            firstCall = counter.getFirstCall();
        });
    processing.join();

    EXPECT_EQ (calls, 0u) << firstCall;
    EXPECT_THAT (log.texts(), IsEmpty()) << "logged on the processing thread";
    flushParameterMessages();
    // The 200 characters are cut in the queued message, which marks the place with [...], so this
    // case looks for the mark and does not compare whole lines.
    if (std::string (change.what) == "choiceTextCutToFit")
        EXPECT_THAT (log.texts().front(), ::testing::HasSubstr ("xxx[...]"));
    else
        EXPECT_EQ (log.texts(), atOnce);
}

INSTANTIATE_TEST_SUITE_P (Changes, ParameterMessagesTest, ::testing::ValuesIn (correctionCases),
                          [] (const auto& info) { return std::string (info.param.what); });

// There is no flush here: the waiting line comes out when the parameters are destroyed at the end
// of the inner scope. The capture is declared outside that scope to be there for it.
TEST (ParameterMessages, AParameterThatGoesLogsWhatStillNamesIt)
{
    const test::LuaLogCapture log;
    {
        ParameterSet parameters;
        auto child = parameters.child ("gain");
        std::thread ([&] { child.setProperty (ids::value, 1e30, nullptr); }).join();
        EXPECT_THAT (log.texts(), IsEmpty());
    }
    EXPECT_THAT (log.texts(), ElementsAre ("comp.gain.value is greater than comp.gain.max"));
}

// Each value, from 100 up to 399, is above gain's maximum of 20 and asks for one line. Nothing
// empties the queue until the thread has been joined, so 256 lines are kept and 300 - 256 = 44 are
// dropped. The flush adds the line about the drops last, which makes 257.
TEST (ParameterMessages, AFullQueueDropsAndTheFlushSaysHowMany)
{
    ParameterSet parameters;
    const test::LuaLogCapture log;
    auto child = parameters.child ("gain");
    constexpr int changes = 300;
    std::thread (
        [&]
        {
            for (int i = 0; i < changes; ++i)
                child.setProperty (ids::value, 100.0 + i, nullptr);
        })
        .join();

    flushParameterMessages();
    const auto texts = log.texts();
    ASSERT_FALSE (texts.empty());
    EXPECT_EQ (texts.back(), "Parameter messages: 44 dropped while their queue was full");
    EXPECT_EQ (texts.size(), 257u);
}
} // namespace
