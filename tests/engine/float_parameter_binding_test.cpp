/*
 * Checks that a FloatParameterBinding behaves as one of two kinds, a list of choices or a
 * continuous range, depending on whether the target has an "exposed" property when the binding is
 * built. Calls and change callbacks then have to reach the chosen kind, whose own rules are tested
 * separately.
 */
#include "engine/float_parameter_binding.h"
#include "tests/engine/host_binding_fixture.h"
#include "tests/support/lua_table.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvin;
using Fixture = test::HostBindingFixture;

TEST (FloatParameterBinding, AnyExposedPropertyChoosesTheListKind)
{
    // The presence of the property decides, not its content: text that is no array still gives the
    // list kind, with zero choices.
    const std::pair<juce::var, int> cases[] = {
        { test::luaTable ({ 1, 5 }), 2 },
        { "not an array", 0 },
    };

    for (const auto& [exposed, count] : cases)
    {
        Fixture f { ids::NumberParameter, { { ids::exposed, exposed }, { ids::value, 5 }, { ids::max, 10 } } };
        FloatParameterBinding binding { f.target, f.counter() };

        EXPECT_TRUE (binding.isChoice()) << exposed.toString();
        EXPECT_EQ (binding.getNumChoices(), count);
        f.target.setProperty (ids::value, 1, nullptr);
        EXPECT_EQ (f.calls, 1) << "the callback reaches the chosen kind";
    }
}

TEST (FloatParameterBinding, WithoutExposedTheRangeKindConvertsThroughTheCurve)
{
    // On the exponential curve the middle of the range is the geometric mean, sqrt(20 * 20000) =
    // 632.456.
    Fixture f { ids::NumberParameter,
                { { ids::min, 20 }, { ids::max, 20000 }, { ids::curve, "exp" }, { ids::unit, "Hz" } } };
    FloatParameterBinding binding { f.target, f.counter() };

    EXPECT_FALSE (binding.isChoice());
    EXPECT_EQ (binding.getText (0.5f), "632.456Hz");
    EXPECT_EQ (binding.getUnit(), "Hz");
    EXPECT_NEAR (binding.getValueForText ("632.456"), 0.5f, 1e-6f);
    EXPECT_NEAR (static_cast<double> (binding.getTargetValue (1.0f)), 20000.0, 1e-9);

    // The default was taken from the minimum, as neither property was set, so a value arriving
    // later moves the value to 1 and leaves the default at 0.
    f.target.setProperty (ids::value, 20000, nullptr);
    EXPECT_EQ (binding.getValue(), 1.0f);
    EXPECT_EQ (binding.getDefaultValue(), 0.0f);
    EXPECT_EQ (f.calls, 1);
}

TEST (FloatParameterBinding, DefaultIsTheUnboundRange)
{
    const FloatParameterBinding unbound;

    EXPECT_FALSE (unbound.isChoice());
    EXPECT_EQ (unbound.getValue(), 0.0f);
    EXPECT_EQ (unbound.getText (0.0f), "0.000");
    EXPECT_EQ (unbound.getNumChoices(), 0);
    EXPECT_EQ (unbound.getUnit(), "");
}
} // namespace
