/*
 * Checks the binding of a continuous parameter, which maps a value between min and max through a
 * curve to the 0 to 1 that the host uses, and back again for texts and target values. The range
 * and curve are read and checked once at construction; value, default and unit are followed
 * afterwards, and the callback runs when the value is read anew. A default-built binding has no
 * target and converts over 0 to 1. Warnings are compared word for word through the captured log.
 */
#include "engine/float_parameter_range_binding.h"
#include "tests/engine/host_binding_fixture.h"
#include "tests/support/lua_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

namespace
{
using namespace tolvin;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Fixture = test::HostBindingFixture;

TEST (FloatParameterRangeBinding, UnboundConvertsOverZeroToOneAndReadsNothing)
{
    // The capture starts before the binding is built, so a message from its construction would be
    // seen as well.
    test::LogCapture log { getLuaLogger() };
    FloatParameterRangeBinding unbound;

    EXPECT_EQ (unbound.getValue(), 0.0f);
    EXPECT_EQ (unbound.getDefaultValue(), 0.0f);
    EXPECT_EQ (unbound.getText (0.0f), "0.000");
    EXPECT_EQ (unbound.getText (0.25f), "0.250");
    // The number at the start of the text is read and the words behind it are ignored, which is
    // also how a typed unit is passed over.
    EXPECT_EQ (unbound.getValueForText ("0.75 whatever"), 0.75f);
    EXPECT_EQ (unbound.getTargetValue (0.5f), juce::var (0.5));
    EXPECT_EQ (unbound.getNumChoices(), 0);
    EXPECT_EQ (unbound.getUnit(), "");
    EXPECT_THAT (log.texts(), IsEmpty());
}

TEST (FloatParameterRangeBinding, ExponentialFrequencyRangeShowsValuesWithTheUnit)
{
    // 632.456 is sqrt(20 * 20000), the middle of the exponential curve, so value, text and target
    // value can all be checked against 0.5.
    Fixture f {
        ids::NumberParameter,
        { { ids::min, 20 }, { ids::max, 20000 }, { ids::curve, "exp" }, { ids::unit, "Hz" }, { ids::value, 632.456 } }
    };
    // The callback counts into the fixture through a pointer, so the fixture is declared first and
    // outlives the binding.
    FloatParameterRangeBinding binding { f.target, f.counter() };

    EXPECT_NEAR (binding.getValue(), 0.5f, 1e-6f);
    EXPECT_EQ (binding.getText (0.5f), "632.456Hz");
    EXPECT_NEAR (static_cast<double> (binding.getTargetValue (0.5f)), 632.456, 1e-3);
    EXPECT_NEAR (binding.getValueForText ("632.456 Hz"), 0.5f, 1e-6f);
    EXPECT_EQ (binding.getValueForText ("1e9"), 1.0f) << "typed numbers are clamped into the range";
    EXPECT_EQ (binding.getUnit(), "Hz");
    EXPECT_EQ (f.calls, 0) << "construction calls nobody";
    EXPECT_THAT (f.log.texts(), IsEmpty());
}

// One parameter with bounds or a curve that may need correcting. A void entry leaves that property
// out; probe is set as the value, and its normalised position shows which range and curve are
// really in force.
struct RangeCheckCase
{
    const char* what;
    juce::var minimum, maximum, curveValue;
    std::vector<std::string> warnings;
    double probe, probeNormalised;
};

TEST (FloatParameterRangeBinding, RangeChecksWarnAndTheRangeStillWorks)
{
    // Swapped bounds 5 and 1 work as 1 to 5, so 3 sits at 0.5. Equal bounds of 2 do not give an
    // empty range: 2.5 lands at 0.5, as over 2 to 3. A curve that is refused falls back to linear,
    // where 1 in 0 to 4 is 0.25; the boolean appears as 1 in the message because it is printed as
    // text. Absent bounds and a curve amount of -1 are accepted without a warning.
    const RangeCheckCase cases[] = {
        { "swapped",
          5,
          1,
          {},
          { "The min value of the filter.cutoff parameter is greater than its max value, swapping them." },
          3,
          0.5 },
        { "equal", 2, 2, {}, { "The min and max values of the filter.cutoff parameter are the same." }, 2.5, 0.5 },
        { "curve word",
          0,
          4,
          "log",
          { "Wrong type for curve. Expected 'linear', 'exp', or a number, got: log" },
          1,
          0.25 },
        { "curve amount beyond 1",
          0,
          4,
          3,
          { "Wrong type for curve. Expected 'linear', 'exp', or a number, got: 3" },
          1,
          0.25 },
        { "curve of another type",
          0,
          4,
          true,
          { "Wrong type for curve. Expected 'linear', 'exp', or a number, got: 1" },
          1,
          0.25 },
        { "valid words and amounts", 0, 4, "lin", {}, 1, 0.25 },
        { "absent bounds", {}, {}, -1, {}, 0, 0 },
    };

    for (const auto& c : cases)
    {
        Fixture f { ids::NumberParameter, {} };
        // All properties are in place before the binding is built, since changes of the range
        // after that are not followed.
        for (const auto& [property, v] : { std::pair { ids::min, c.minimum }, std::pair { ids::max, c.maximum },
                                           std::pair { ids::curve, c.curveValue } })
            if (! v.isVoid())
                f.target.setProperty (property, v, nullptr);
        f.target.setProperty (ids::value, c.probe, nullptr);

        FloatParameterRangeBinding binding { f.target };
        // Comparing the whole list also catches extra or repeated warnings, and an empty list
        // demands silence.
        EXPECT_EQ (f.log.texts(), c.warnings) << c.what;
        for (const auto& line : f.log.lines())
            EXPECT_EQ (line.level, spdlog::level::warn) << c.what;
        EXPECT_NEAR (binding.getValue(), c.probeNormalised, 1e-6) << c.what;
    }
}

// Which of the two properties are present, and where the default and the value then have to lie.
struct DefaultCase
{
    const char* what;
    std::vector<juce::NamedValueSet::NamedValue> properties;
    float defaultNormalised;
    float valueNormalised;
};

TEST (FloatParameterRangeBinding, DefaultComesFromDefaultValueThenValueThenTheMinimum)
{
    const DefaultCase cases[] = {
        { "both", { { ids::defaultValue, 2 }, { ids::value, 6 } }, 0.25f, 0.75f },
        { "value only", { { ids::value, 6 } }, 0.75f, 0.75f },
        { "neither", {}, 0.0f, 0.0f },
        { "default only", { { ids::defaultValue, 4 } }, 0.5f, 0.5f },
    };

    for (const auto& c : cases)
    {
        Fixture f { ids::NumberParameter, c.properties };
        // There is no min, so the range is 0 to 8: a default of 2 gives 0.25 and a value of 6
        // gives 0.75.
        f.target.setProperty (ids::max, 8, nullptr);
        FloatParameterRangeBinding binding { f.target };

        EXPECT_EQ (binding.getDefaultValue(), c.defaultNormalised) << c.what;
        EXPECT_EQ (binding.getValue(), c.valueNormalised) << c.what;
    }
}

TEST (FloatParameterRangeBinding, FollowsValueDefaultAndUnitButNotTheRange)
{
    Fixture f { ids::NumberParameter, { { ids::max, 10 }, { ids::defaultValue, 1 } } };
    FloatParameterRangeBinding binding { f.target, f.counter() };

    // With no value set, a new default is also the new value: 3 of 0 to 10 is 0.3, and the
    // callback runs.
    f.target.setProperty (ids::defaultValue, 3, nullptr);
    EXPECT_EQ (binding.getValue(), 0.3f) << "without a value, the value follows the default";
    EXPECT_EQ (f.calls, 1);

    // The value 8 makes the second callback. The default change after it moves only the default,
    // to 2 / 10 = 0.2.
    f.target.setProperty (ids::value, 8, nullptr);
    f.target.setProperty (ids::defaultValue, 2, nullptr);
    EXPECT_EQ (binding.getValue(), 0.8f);
    EXPECT_EQ (binding.getDefaultValue(), 0.2f);
    EXPECT_EQ (f.calls, 2) << "with a value, a default change does not re-read it";

    f.target.setProperty (ids::value, 80, nullptr);
    EXPECT_EQ (binding.getValue(), 1.0f) << "values are not checked, only clamped when normalised";
    EXPECT_EQ (f.calls, 3);

    // The unit is taken up, but the new max and curve are not: 0.5 still reads as 5, half of the
    // old 10 on a straight line. None of the three changes the value, so the callback stays quiet.
    f.target.setProperty (ids::unit, "dB", nullptr);
    f.target.setProperty (ids::max, 100, nullptr);
    f.target.setProperty (ids::curve, "exp", nullptr);
    EXPECT_EQ (binding.getText (0.5f), "5.000dB");
    EXPECT_EQ (f.calls, 3);
    EXPECT_THAT (f.log.texts(), IsEmpty());

    // The kind of a binding is fixed when it is built: a list arriving later is refused with a
    // message, and the parameter stays a range without choices.
    f.target.setProperty (ids::exposed, test::luaTable ({ 1, 2 }), nullptr);
    EXPECT_THAT (f.log.texts(), ElementsAre ("filter.cutoff.exposed cannot be modified, ignoring."));
    EXPECT_EQ (binding.getNumChoices(), 0);
}

TEST (FloatParameterRangeBinding, HearsOnlyTheTargetItselfAndNothingOnceDestroyed)
{
    Fixture f { ids::NumberParameter, { { ids::value, 0.5 } } };
    DataTree inner (ids::NumberParameter, { { ids::objectName, "inner" } });
    f.target.addChild (inner, -1, nullptr);

    // The optional lets the test destroy the binding while the target and the counter live on.
    std::optional<FloatParameterRangeBinding> binding;
    binding.emplace (f.target, f.counter());

    // One change below the target and one above it, both to a property of the same name; neither
    // may be taken for the target's own.
    inner.setProperty (ids::value, 1, nullptr);
    f.node.setProperty (ids::value, 1, nullptr);
    EXPECT_EQ (f.calls, 0) << "a child's or the node's value is not the target's";
    EXPECT_EQ (binding->getValue(), 0.5f);

    // The binding has to stop listening when it is destroyed, or the next property change would
    // call into a dead object.
    binding.reset();
    f.target.setProperty (ids::value, 0.25, nullptr);
    EXPECT_EQ (f.calls, 0);
}
} // namespace
