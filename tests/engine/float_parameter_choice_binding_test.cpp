/*
 * Checks the binding of a parameter whose allowed values are listed in its "exposed" property. A
 * value is matched to the nearest listed one and reported to the host as its position in the list,
 * scaled to 0 to 1; the way back picks a list entry from the normalised number. The list is read
 * once at construction, while value, default and unit are followed through changes of the target.
 * Problems go to the log and leave the binding usable, so most tests compare exact log texts.
 */
#include "engine/float_parameter_choice_binding.h"
#include "tests/engine/host_binding_fixture.h"
#include "tests/support/lua_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
using namespace tolvin;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Fixture = test::HostBindingFixture;

// Makes an array holding 1 to count, for lists too long to write out.
juce::var numbers (int count)
{
    var::ArrayMap table;
    for (int i = 1; i <= count; ++i)
        table.array.add (i);
    return var::ArrayMap::clone (table);
}

TEST (FloatParameterChoiceBinding, UnlistedValueTakesTheFirstNearestWithAWarning)
{
    // 3 is as far from 2 as from 4, and on such a tie the earlier entry wins. 2 has index 1 of 0
    // to 2, so it normalises to 1 / 2 = 0.5.
    Fixture f { ids::NumberParameter, { { ids::exposed, test::luaTable ({ 1, 2, 4 }) }, { ids::value, 3 } } };
    FloatParameterChoiceBinding binding { f.target };

    EXPECT_EQ (binding.getValue(), 0.5f);
    EXPECT_EQ (binding.getDefaultValue(), 0.0f) << "no default: the first listed value";
    // ASSERT ends the test here on a mismatch, before the lines below index into a log that may be
    // empty.
    ASSERT_EQ (f.log.lines().size(), 1u);
    EXPECT_EQ (f.log.lines()[0].level, spdlog::level::warn);
    EXPECT_EQ (f.log.texts()[0], "filter.cutoff.value: value '3' is not an expected value.\n"
                                 "  Expected values:\n"
                                 "    '1'\n"
                                 "    '2'\n"
                                 "    '4'\n"
                                 "  using value '2' instead\n");
    EXPECT_EQ (f.target.getProperty (ids::value), juce::var (3)) << "nothing is written back";
}

TEST (FloatParameterChoiceBinding, WarningListsTheFirstTenAllowedValues)
{
    // 2.5 ties between 2 and 3 and becomes 2, at index 1 of 0 to 11, hence 1 / 11 below. With no
    // value set, the value takes over the default already matched, so one warning covers both.
    Fixture f { ids::NumberParameter, { { ids::exposed, numbers (12) }, { ids::defaultValue, 2.5 } } };
    FloatParameterChoiceBinding binding { f.target };

    ASSERT_EQ (f.log.lines().size(), 1u) << "a value that follows the default is not warned about again";
    EXPECT_EQ (f.log.texts()[0], "filter.cutoff.defaultValue: value '2.5' is not an expected value.\n"
                                 "  Expected values:\n"
                                 "    '1'\n    '2'\n    '3'\n    '4'\n    '5'\n"
                                 "    '6'\n    '7'\n    '8'\n    '9'\n    '10'\n"
                                 "    ... and 2 more\n"
                                 "  using value '2' instead\n");
    EXPECT_NEAR (binding.getValue(), 1.0f / 11.0f, 1e-7f);
}

TEST (FloatParameterChoiceBinding, NormalisedValuesStepThroughTheListInItsOrder)
{
    // The list is deliberately unsorted: 2 is the second smallest number but has index 2 of 0 to
    // 3, so it normalises to 2 / 3.
    Fixture f { ids::NumberParameter,
                { { ids::exposed, test::luaTable ({ 0.5, 8, 2, 16 }) }, { ids::unit, " ms" }, { ids::value, 2 } } };
    FloatParameterChoiceBinding binding { f.target };

    EXPECT_EQ (binding.getNumChoices(), 4);
    EXPECT_EQ (binding.getUnit(), " ms");
    EXPECT_NEAR (binding.getValue(), 2.0f / 3.0f, 1e-7f) << "the list's order, not the numbers' order";

    // The way back splits 0 to 1 into equal parts, one for each entry: the index is normalised * 4
    // rounded down and held within the list. So 0.249 gives 0.996 and index 0, 0.25 gives index 1,
    // and 1.0 gives 4, which is held at 3. The positions 0, 1/3, 2/3 and 1 from getValue each fall
    // in their own entry's part, so a round trip keeps the choice.
    const std::pair<float, const char*> texts[] = {
        { 0.0f, "0.500 ms" },   { 0.249f, "0.500 ms" }, { 0.25f, "8.000 ms" }, { 0.74f, "2.000 ms" },
        { 0.75f, "16.000 ms" }, { 1.0f, "16.000 ms" },  { -3.0f, "0.500 ms" }, { 7.0f, "16.000 ms" },
    };
    for (const auto& [normalised, text] : texts)
        EXPECT_EQ (binding.getText (normalised), text) << normalised;

    EXPECT_EQ (binding.getValueForText ("16 ms"), 1.0f);
    EXPECT_NEAR (binding.getValueForText ("7.9"), 1.0f / 3.0f, 1e-7f) << "the nearest listed value";
    EXPECT_EQ (binding.getValueForText ("fast"), 0.0f) << "no number reads as 0, nearest to 0.5";
    // 0.3 * 4 = 1.2 gives index 1, and the target receives the listed number 8, not the normalised
    // one.
    EXPECT_EQ (binding.getTargetValue (0.3f), juce::var (8.0));
}

TEST (FloatParameterChoiceBinding, CountsOutsideOneToTheLimitAreErrorsThatKeepTheValues)
{
    {
        // One value over the limit is reported as an error, but the list is not cut: the last
        // entry can still be reached at 1.0.
        Fixture f { ids::NumberParameter, { { ids::exposed, numbers (2049) } } };
        FloatParameterChoiceBinding binding { f.target };
        EXPECT_THAT (f.log.texts(),
                     ElementsAre ("The filter.cutoff.exposed property cannot contain more than 2048 values."));
        EXPECT_EQ (f.log.lines()[0].level, spdlog::level::err);
        EXPECT_EQ (binding.getNumChoices(), 2049);
        EXPECT_EQ (binding.getText (1.0f), "2049.000");
    }
    {
        // The text entry is dropped first, which leaves the list empty and brings the second
        // message. With nothing to choose from, every conversion gives 0, and the value 5 is not
        // warned about as unexpected.
        Fixture f { ids::NumberParameter, { { ids::exposed, test::luaTable ({ "a" }) }, { ids::value, 5 } } };
        FloatParameterChoiceBinding binding { f.target };
        EXPECT_THAT (f.log.texts(), ElementsAre ("filter.cutoff.exposed: should contain only numbers, ignoring 'a'.",
                                                 "The filter.cutoff.exposed property should contain at least one "
                                                 "value."));
        EXPECT_EQ (binding.getNumChoices(), 0);
        EXPECT_EQ (binding.getValue(), 0.0f);
        EXPECT_EQ (binding.getText (0.7f), "0.000");
        EXPECT_EQ (binding.getTargetValue (0.7f), juce::var (0.0));
    }
    {
        // With a single entry the highest index is 0, so dividing by it has to be avoided; the
        // position is 0, and any normalised number picks that entry.
        Fixture f { ids::NumberParameter, { { ids::exposed, test::luaTable ({ 3 }) } } };
        FloatParameterChoiceBinding binding { f.target };
        EXPECT_THAT (f.log.texts(), IsEmpty());
        EXPECT_EQ (binding.getValue(), 0.0f) << "one value normalises to 0";
        EXPECT_EQ (binding.getText (1.0f), "3.000");
    }
}

TEST (FloatParameterChoiceBinding, FollowsTheTargetAndRefusesANewList)
{
    Fixture f { ids::NumberParameter, { { ids::exposed, test::luaTable ({ 1, 2, 3 }) } } };
    FloatParameterChoiceBinding binding { f.target, f.counter() };

    // 3 is the last of three entries, so both positions become 1, and the value that moved with
    // the default causes one callback.
    f.target.setProperty (ids::defaultValue, 3, nullptr);
    EXPECT_EQ (binding.getValue(), 1.0f) << "without a value, the value follows the default";
    EXPECT_EQ (binding.getDefaultValue(), 1.0f);
    EXPECT_EQ (f.calls, 1);

    // Once a value is set it no longer depends on the default: setting 2 makes the second
    // callback, and the default change after it makes none.
    f.target.setProperty (ids::value, 2, nullptr);
    f.target.setProperty (ids::defaultValue, 1, nullptr);
    EXPECT_EQ (binding.getValue(), 0.5f);
    EXPECT_EQ (f.calls, 2);

    // Changes in child objects reach listeners of the parent too, so the binding has to tell its
    // own target from the objects below it.
    DataTree inner (ids::NumberParameter, { { ids::objectName, "inner" } });
    f.target.addChild (inner, -1, nullptr);
    inner.setProperty (ids::value, 3, nullptr);
    EXPECT_EQ (binding.getValue(), 0.5f) << "a child's value is not the target's";

    f.target.setProperty (ids::unit, "x", nullptr);
    EXPECT_EQ (binding.getText (0.0f), "1.000x");
    EXPECT_THAT (f.log.texts(), IsEmpty());

    // The host has already been told the number of choices, so a new list is refused with a log
    // line and the three old entries stay. The count of calls also shows that the child and unit
    // changes made no callback.
    f.target.setProperty (ids::exposed, test::luaTable ({ 7 }), nullptr);
    EXPECT_THAT (f.log.texts(), ElementsAre ("filter.cutoff.exposed cannot be modified, ignoring."));
    EXPECT_EQ (binding.getNumChoices(), 3);
    EXPECT_EQ (f.calls, 2);
}
} // namespace
