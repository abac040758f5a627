/*
 * Checks how a number parameter follows its child in a node's tree: reading it, correcting it,
 * writing corrections back and logging what was wrong. The fixture builds the tree and starts
 * capturing the log before the parameter exists, so messages from construction are caught as well.
 * Later writes to the child act as a script would, and the parameter reacts to the tree's
 * notifications. A child with an exposed property makes the parameter a choice among listed
 * values, and one without makes it a range; that is settled at construction.
 */
#include "engine/number_parameter.h"
#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "tests/support/log_capture.h"
#include "tests/support/lua_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

namespace
{
using namespace tolvin;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Properties = std::vector<std::pair<juce::Identifier, juce::var>>;

using test::luaTable;

/** A node "comp" whose parameter child "p" holds the given properties. */
struct ParameterFixture
{
    // The properties are in place before any parameter is built on the node, so they take the path
    // of construction and not that of a later change.
    explicit ParameterFixture (const Properties& childProperties, const juce::Identifier& type = ids::NumberParameter)
    {
        DataTree child (type, { { ids::objectName, "p" } });
        for (const auto& [name, value] : childProperties)
            child.setProperty (name, value, nullptr);
        node.addChild (child, -1, nullptr);
    }

    // Leaves the node without a child "p", for the case where the parameter has to add it.
    ParameterFixture() = default;

    // Looks the child up on each call, since the parameter may append it after the fixture is
    // built. The result refers to the node's own data, so writing to it reaches the parameter.
    DataTree child() const { return node.getChildWithProperty (ids::objectName, "p"); }

    DataTree node { ids::Node, { { ids::objectName, "comp" } } };
    // Messages pile up here for the whole life of the fixture, so a later check sees those from
    // construction too.
    test::LogCapture log { getLuaLogger() };
};

TEST (NumberParameter, WithoutTreeKeepsDefaultAndSafeRangeSilently)
{
    test::LogCapture log { getLuaLogger() };
    // The empty tree leaves nothing to read or write, so the safe range and the class default are
    // all the parameter has.
    NumberParameter<double> parameter { "p", -60.0, 20.0, {}, -6.0 };

    EXPECT_EQ (parameter.getValue(), -6.0);
    EXPECT_EQ (parameter.getLowerBound(), -60.0);
    EXPECT_EQ (parameter.getUpperBound(), 20.0);
    EXPECT_THAT (log.texts(), IsEmpty());
}

TEST (NumberParameter, MissingChildIsAppendedWithRangeAndDefault)
{
    ParameterFixture f;
    // Nothing was set beforehand, so each property found below was written by this constructor.
    NumberParameter<double> parameter { "p", -60.0, 20.0, f.node, -6.0 };

    const auto child = f.child();
    ASSERT_TRUE (child.isValid());
    EXPECT_EQ (child.getType(), ids::NumberParameter);
    EXPECT_EQ (child.getProperty (ids::min), juce::var (-60.0));
    EXPECT_EQ (child.getProperty (ids::max), juce::var (20.0));
    EXPECT_EQ (child.getProperty (ids::defaultValue), juce::var (-6.0));
    EXPECT_EQ (child.getProperty (ids::value), juce::var (-6.0));
    // Index 0 of the variant is the range kind and index 1 the choice kind.
    EXPECT_EQ (parameter.getVariant().index(), 0u) << "range kind";
    EXPECT_THAT (f.log.texts(), IsEmpty());
}

/** A double range parameter built over a child, then one script write. */
struct RangeCase
{
    // Shown when a check fails, as the one thing that tells the cases apart.
    const char* description;
    // These are the constructor's arguments. The safe limits bound what the child's own min and
    // max may be, and the class default serves when the child gives none.
    double safeMinimum, safeMaximum, classDefault;
    Properties child;
    // A void value stands for removing the property. With no write at all, the case tests
    // construction alone.
    std::optional<std::pair<juce::Identifier, juce::var>> scriptWrite;
    // The whole log in order, from construction and the write together, so an unexpected message
    // fails the case too.
    std::vector<std::string> messages;
    double value, lower, upper;
    // Just the properties listed here are compared, so a case can leave out those it does not
    // concern.
    Properties treeAfterwards;
};

TEST (NumberParameter, RangeKindValidatesCorrectsAndReports)
{
    // In the case crossed at construction, min 30 and max 20 swap to a range of 20 to 30. The
    // default of 25 is then inside, yet it is reported twice, as above the given max of 20 and
    // below the given min of 30, and so is the value. The two single precision cases differ by
    // rounding: 0.7 as a float is about 0.69999999 and falls below the double, while 0.1 as a
    // float is about 0.10000000149 and does not.
    const RangeCase cases[] = {
        { "value above max is clamped and rewritten",
          -60,
          20,
          0,
          {},
          { { ids::value, 30.0 } },
          { "comp.p.value is greater than comp.p.max" },
          20,
          -60,
          20,
          { { ids::value, 20.0 } } },
        { "min raised above max crosses the range",
          0,
          100,
          10,
          { { ids::max, 20.0 } },
          { { ids::min, 30.0 } },
          { "comp.p.min is greater than comp.p.max" },
          20,
          20,
          30,
          { { ids::min, 20.0 }, { ids::max, 20.0 } } },
        { "crossed min and max at construction",
          0,
          100,
          25,
          { { ids::min, 30.0 }, { ids::max, 20.0 } },
          {},
          { "comp.p.min is greater than comp.p.max", "comp.p.max is less than comp.p.min",
            "comp.p.defaultValue is greater than comp.p.max", "comp.p.defaultValue is less than comp.p.min",
            "comp.p.value is greater than comp.p.max", "comp.p.value is less than comp.p.min" },
          25,
          20,
          30,
          { { ids::min, 20.0 }, { ids::max, 30.0 }, { ids::defaultValue, 25.0 } } },
        { "min below the safe minimum",
          0,
          100,
          50,
          { { ids::min, -5.0 } },
          {},
          { "comp.p.min is less than safe minimum (0)" },
          50,
          0,
          100,
          { { ids::min, 0.0 } } },
        { "max above the safe maximum",
          0,
          100,
          50,
          { { ids::max, 200.0 } },
          {},
          { "comp.p.max is greater than safe maximum (100)" },
          50,
          0,
          100,
          { { ids::max, 100.0 } } },
        { "a safe minimum of 0.7 is below itself in single precision, and nothing is written",
          0.7,
          2,
          1,
          { { ids::min, 0.7 } },
          {},
          { "comp.p.min is less than safe minimum (0.7)" },
          1,
          0.7,
          2,
          { { ids::min, 0.7 } } },
        { "a safe minimum of 0.1 is not", 0.1, 2, 1, { { ids::min, 0.1 } }, {}, {}, 1, 0.1, 2, { { ids::min, 0.1 } } },
        { "default below min is clamped and becomes the value",
          0,
          10,
          5,
          { { ids::min, 2.0 }, { ids::defaultValue, 1.0 } },
          {},
          { "comp.p.defaultValue is less than comp.p.min" },
          2,
          2,
          10,
          { { ids::defaultValue, 2.0 }, { ids::value, 2.0 } } },
        { "removing value falls back to the default",
          0,
          10,
          5,
          { { ids::value, 8.0 } },
          { { ids::value, juce::var() } },
          {},
          5,
          0,
          10,
          {} },
        { "narrowing max clamps the current value and writes it back, without a message",
          0,
          10,
          5,
          { { ids::value, 8.0 } },
          { { ids::max, 6.0 } },
          {},
          6,
          0,
          6,
          { { ids::value, 6.0 }, { ids::max, 6.0 } } },
        { "narrowing min clamps the current value too",
          0,
          10,
          5,
          { { ids::value, 1.0 } },
          { { ids::min, 3.0 } },
          {},
          3,
          3,
          10,
          { { ids::value, 3.0 } } },
        { "a crossed range clamps the current value into the crossed bounds",
          0,
          100,
          10,
          { { ids::max, 20.0 }, { ids::value, 10.0 } },
          { { ids::min, 30.0 } },
          { "comp.p.min is greater than comp.p.max" },
          20,
          20,
          30,
          { { ids::value, 20.0 } } },
        { "exposed added later is refused",
          0,
          10,
          5,
          {},
          { { ids::exposed, luaTable ({ 1, 2 }) } },
          { "comp.p.exposed cannot be modified, ignoring." },
          5,
          0,
          10,
          {} },
        { "a NaN value gives the lower bound",
          0,
          10,
          5,
          {},
          { { ids::value, std::numeric_limits<double>::quiet_NaN() } },
          {},
          0,
          0,
          10,
          { { ids::value, 0.0 } } },
    };

    // Every case gets a fresh tree, log and parameter, so no correction or message carries over to
    // the next.
    for (const auto& c : cases)
    {
        ParameterFixture f (c.child);
        // The parameter has to be alive while the write below happens, because it is the one that
        // answers the change.
        NumberParameter<double> parameter { "p", c.safeMinimum, c.safeMaximum, f.node, c.classDefault };

        if (c.scriptWrite)
        {
            // Removing is a call of its own, so that the case reaches the fallback to the default
            // and not the handling of an odd value.
            if (c.scriptWrite->second.isVoid())
                f.child().removeProperty (c.scriptWrite->first, nullptr);
            else
                f.child().setProperty (c.scriptWrite->first, c.scriptWrite->second, nullptr);
        }

        // Read after the write and before anything else touches the tree, so the order of messages
        // is that of the checks in the parameter.
        EXPECT_EQ (f.log.texts(), c.messages) << c.description;
        EXPECT_EQ (parameter.getValue(), c.value) << c.description;
        EXPECT_EQ (parameter.getLowerBound(), c.lower) << c.description;
        EXPECT_EQ (parameter.getUpperBound(), c.upper) << c.description;
        // Shows whether a correction reached the tree. When max is narrowed to 6 the value 8
        // becomes 6 in both places, though nothing is logged.
        for (const auto& [name, value] : c.treeAfterwards)
            EXPECT_EQ (f.child().getProperty (name), value) << c.description << ": " << name.toString();
        // A refused change is logged as a warning, since the parameter carries on as before.
        // Values that had to be corrected are errors.
        for (const auto& line : f.log.lines())
            EXPECT_EQ (line.level, line.text.find ("cannot be modified") != std::string::npos ? spdlog::level::warn
                                                                                              : spdlog::level::err)
                << line.text;
    }
}

TEST (NumberParameter, IntegerParameterTruncatesWithoutRewriting)
{
    // The value 2.7 is read as 2, and the tree keeps 2.7 since truncation does not count as a
    // correction.
    ParameterFixture f ({ { ids::value, 2.7 } });
    NumberParameter<int> parameter { "p", 0, 10, f.node, 5 };

    EXPECT_EQ (parameter.getValue(), 2);
    EXPECT_EQ (f.child().getProperty (ids::value), juce::var (2.7));
    // The child had no max, so the parameter filled it in.
    EXPECT_EQ (f.child().getProperty (ids::max), juce::var (10));
    EXPECT_TRUE (f.child().getProperty (ids::max).isInt()) << "written with the parameter's type";
    EXPECT_THAT (f.log.texts(), IsEmpty());

    // 1e20 does not fit an int. It is first held to the largest int and then to the upper bound of
    // 10, where a plain conversion would be undefined.
    f.child().setProperty (ids::value, 1e20, nullptr);
    EXPECT_EQ (parameter.getValue(), 10) << "huge numbers saturate, then clamp";
}

TEST (NumberParameter, ChildOfAnotherTypeIsReportedAndUsed)
{
    // The child has the right name but the wrong type. The name decides, so its value of 3 is used
    // and no second child is needed.
    ParameterFixture f ({ { ids::value, 3.0 } }, ids::ChoiceParameter);
    NumberParameter<double> parameter { "p", 0.0, 10.0, f.node, 5.0 };

    EXPECT_THAT (f.log.texts(), ElementsAre ("comp.p: should be type NumberParameter."));
    EXPECT_EQ (parameter.getValue(), 3.0);
}

TEST (NumberParameter, ExposedArraySelectsTheChoiceKindAndFiltersIt)
{
    // Holds one fault of each kind: a repeated 2, a 10 above the maximum of 5, and a text. The
    // message about the text comes first although it is last in the list, so non-numbers are
    // dropped before the numbers are checked.
    ParameterFixture f ({ { ids::exposed, luaTable ({ 1, 2, 2, 10, "x" }) }, { ids::value, 2 } });
    NumberParameter<int> parameter { "p", 0, 5, f.node, 1 };

    // An assertion and not an expectation, because std::get on the wrong kind below would throw.
    ASSERT_EQ (parameter.getVariant().index(), 1u);
    EXPECT_THAT (std::get<1> (parameter.getVariant()).getAllowedValues(), ElementsAre (1, 2));
    EXPECT_THAT (f.log.texts(),
                 ElementsAre ("comp.p.exposed: should contain only numbers, ignoring 'x'.",
                              "comp.p.exposed: value '2' cannot be used more than once, ignoring.",
                              "comp.p.exposed: value '10' is greater than the maximum value of '5', ignoring."));
    EXPECT_EQ (parameter.getValue(), 2);
}

TEST (NumberParameter, ChoiceKindSnapsToTheFirstNearestAndWritesBack)
{
    // The default is set to a listed value so that construction logs nothing and the one message
    // expected below comes from the write.
    ParameterFixture f ({ { ids::exposed, luaTable ({ 0.0, 10.0 }) }, { ids::defaultValue, 0.0 } });
    NumberParameter<double> parameter { "p", 0.0, 10.0, f.node, 0.0 };

    // 5 is equally far from 0 and 10. The first listed wins, and the 0 is written back over the 5.
    f.child().setProperty (ids::value, 5.0, nullptr);
    EXPECT_EQ (parameter.getValue(), 0.0) << "a tie goes to the value listed first";
    EXPECT_EQ (f.child().getProperty (ids::value), juce::var (0.0));
    EXPECT_THAT (f.log.texts(), ElementsAre ("comp.p.value: value '5' is not an exposed value"));

    // 7 is 3 away from 10 and 7 away from 0.
    f.child().setProperty (ids::value, 7.0, nullptr);
    EXPECT_EQ (parameter.getValue(), 10.0);
}

TEST (NumberParameter, UnusableExposedArrayKeepsTheClassDefault)
{
    // The number 3 is not an array, which leaves an empty list. The kind is still choice, as the
    // property is present.
    ParameterFixture f ({ { ids::exposed, 3 }, { ids::value, 4.0 } });
    NumberParameter<double> parameter { "p", 0.0, 10.0, f.node, 2.0 };

    EXPECT_EQ (parameter.getVariant().index(), 1u);
    // With no choices there is nothing to snap to. The default of 2 is reported as not exposed but
    // kept, and the 4 in the tree is not taken up.
    EXPECT_EQ (parameter.getValue(), 2.0);
    EXPECT_THAT (f.log.texts(), ElementsAre ("comp.p.exposed: should be an array of numbers, ignoring.",
                                             "comp.p.exposed: must be a non-empty array of numbers.",
                                             "comp.p.defaultValue: value '2' is not an exposed value"));
}

TEST (NumberParameter, NearestChoiceIsTheFirstOfTheClosest)
{
    using Choice = FixedChoiceParameter<int, 0>;
    // 4 and 6 are both 1 away from 5, so the order of the list decides. The next line swaps them
    // and gets the other answer.
    EXPECT_EQ (Choice::findNearestChoice ({ 4, 2, 6 }, 5), 4);
    EXPECT_EQ (Choice::findNearestChoice ({ 6, 4 }, 5), 6);
    // An empty list gives the wanted value back unchanged.
    EXPECT_EQ (Choice::findNearestChoice ({}, 5), 5);
    // The distance from 1 to the smallest int is 2147483649, more than an int can hold. Wrapped
    // around it would turn negative and look nearest, whereas the right answer is 2147483646 away.
    EXPECT_EQ (Choice::findNearestChoice ({ std::numeric_limits<int>::min(), std::numeric_limits<int>::max() }, 1),
               std::numeric_limits<int>::max())
        << "differences do not overflow";
}

TEST (NumberParameter, CallbacksRunOnValueChanges)
{
    // The two kinds are counted apart because they differ: a range calls back when its value
    // moves, a choice on each notification about the value.
    int rangeCalls = 0, choiceCalls = 0;

    ParameterFixture rangeFixture ({ { ids::value, 5.0 } });
    NumberParameter<double, 1> range { "p", 0.0, 10.0, rangeFixture.node, 5.0 };
    // Set after construction, so whatever happened while building the parameter is not counted.
    range.setCallback ([&] { ++rangeCalls; });

    auto rangeChild = rangeFixture.child();
    rangeChild.setProperty (ids::value, 5.0, nullptr);
    EXPECT_EQ (rangeCalls, 0) << "an unchanged value";
    rangeChild.setProperty (ids::value, 6.0, nullptr);
    rangeChild.setProperty (ids::min, 1.0, nullptr);
    // Refused because the kind is already settled, so it must not call back either. Of the three
    // writes from the value 6 onwards, that first one alone counts.
    rangeChild.setProperty (ids::exposed, luaTable ({ 1 }), nullptr);
    EXPECT_EQ (rangeCalls, 1) << "a bound change that leaves the value alone";
    // Moves the value from 6 to 4. The corrected value goes back into the tree as well, but the
    // count rises by one and not by two.
    rangeChild.setProperty (ids::max, 4.0, nullptr);
    EXPECT_EQ (rangeCalls, 2) << "narrowing moved the value";
    EXPECT_EQ (range.getValue(), 4.0);

    ParameterFixture choiceFixture ({ { ids::exposed, luaTable ({ 1, 2 }) }, { ids::value, 1 } });
    NumberParameter<int, 1> choice { "p", 0, 5, choiceFixture.node, 1 };
    choice.setCallback ([&] { ++choiceCalls; });
    // Each write changes the stored type only, so the tree notifies but the value stays 1.
    choiceFixture.child().setProperty (ids::value, 1.0, nullptr);
    choiceFixture.child().setProperty (ids::value, 1, nullptr);
    EXPECT_EQ (choiceCalls, 2) << "every value notification, changed or not";
}
} // namespace
