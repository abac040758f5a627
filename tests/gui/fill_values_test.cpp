/*
 * Checks how parseFill turns script values into a Fill, either a plain colour or a two-stop
 * gradient, and which warnings it logs on the way. A table of good and bad inputs runs while a
 * LogCapture collects what the Lua logger receives. Further tests send fills through fillToVar and
 * back, pin the table gradientToVar writes, and compare Fill objects. The capture has to be
 * created before parseFill runs, or the warnings would be missed.
 */
#include "foundation/value_helpers.h"
#include "gui/fill_values.h"
#include "tests/gui/lua_warnings.h"
#include "tests/support/lua_table.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using namespace tolvin;
using test::luaTable;

// parseFill takes the property path as a callable. The expected warnings extend this text with a
// field or a 1-based stop index, as in "view.shape.backgroundColor[1].x".
const auto path = [] { return juce::String ("view.shape.backgroundColor"); };

// Arguments are vars so that cases can pass wrong types, or {} for a void value that has to read
// as a missing field.
juce::var stop (juce::var x, juce::var y, juce::var colour)
{
    return luaTable ({}, { { "x", x }, { "y", y }, { "color", colour } });
}

Fill gradient (juce::uint32 first, juce::Point<float> start, juce::uint32 second, juce::Point<float> end, bool radial)
{
    return Fill (GradientFill::create (juce::Colour (first), start, juce::Colour (second), end, radial));
}

// 0xffff0000 is above the largest signed 32-bit integer, so opaque colours need a 64-bit var to
// stay positive.
const auto red = test::int64Var (0xffff0000);
const auto blue = test::int64Var (0xff0000ff);

// Bad input is handled at two levels. A bad coordinate or colour reads as 0 and the rest of the
// gradient survives: a NaN x in stop (NaN, 1) gives an end point of (0, 1). A wrong number of
// stops, a stop that is no table or two equal positions discard the gradient and leave a
// transparent fill.
TEST (FillValues, ColoursGradientsAndWhatGoesWrongWithThem)
{
    const Fill transparent;
    const auto formatError = test::formatErrorText;

    const struct
    {
        const char* name;
        juce::var input;
        Fill result;
        // The complete list of expected warnings, in order. An empty list demands silence, so an
        // extra message fails the case too.
        std::vector<std::string> log;
    } cases[] = {
        { "colour number", red, juce::Colour (0xffff0000), {} },
        { "linear gradient by default",
          luaTable ({ stop (0, 0, red), stop (10, 20.5, blue) }),
          gradient (0xffff0000, { 0, 0 }, 0xff0000ff, { 10, 20.5f }, false),
          {} },
        { "radial gradient",
          luaTable ({ stop (1, 2, red), stop (3, 4, blue) }, { { "type", "radial" } }),
          gradient (0xffff0000, { 1, 2 }, 0xff0000ff, { 3, 4 }, true),
          {} },
        { "missing stop fields read as 0 and transparent",
          luaTable ({ stop ({}, {}, {}), stop (1, {}, blue) }),
          gradient (0, { 0, 0 }, 0xff0000ff, { 1, 0 }, false),
          {} },
        { "text",
          "red",
          transparent,
          { formatError ("view.shape.backgroundColor", "String", "a hex number or table") } },
        { "one stop",
          luaTable ({ stop (0, 0, red) }),
          transparent,
          { "Format error in property assignment:\nview.shape.backgroundColor\nMust contain a list of exactly 2 table "
            "elements, one for each colour in the gradient" } },
        { "equal positions",
          luaTable ({ stop (5, 5, red), stop (5, 5, blue) }),
          transparent,
          { "Gradient fill start and end positions must be different:\nview.shape.backgroundColor\n" } },
        { "unknown stop field",
          luaTable ({ luaTable ({}, { { "x", 0 }, { "z", 1 } }), stop (1, 1, blue) }),
          gradient (0, { 0, 0 }, 0xff0000ff, { 1, 1 }, false),
          { "Unexpected property ignored:\nview.shape.backgroundColor[1].z\n" } },
        { "unknown gradient field",
          luaTable ({ stop (0, 0, red), stop (1, 1, blue) }, { { "angle", 45 } }),
          gradient (0xffff0000, { 0, 0 }, 0xff0000ff, { 1, 1 }, false),
          { "Unexpected property ignored:\nview.shape.backgroundColor.angle\n" } },
        { "type with a capital letter is linear",
          luaTable ({ stop (0, 0, red), stop (1, 1, blue) }, { { "type", "Radial" } }),
          gradient (0xffff0000, { 0, 0 }, 0xff0000ff, { 1, 1 }, false),
          { "Unexpected value 'Radial' for property:\nview.shape.backgroundColor.type\nValue must be 'linear' or "
            "'radial'\n" } },
        { "type that is no text",
          luaTable ({ stop (0, 0, red), stop (1, 1, blue) }, { { "type", 1 } }),
          gradient (0xffff0000, { 0, 0 }, 0xff0000ff, { 1, 1 }, false),
          { formatError ("view.shape.backgroundColor.type", "Number", "a string") } },
        { "stop that is no table",
          luaTable ({ stop (0, 0, red), 7 }),
          transparent,
          { formatError ("view.shape.backgroundColor[2]", "Number", "a table") } },
        { "void stop gives no gradient silently", luaTable ({ juce::var(), stop (0, 0, red) }), transparent, {} },
        { "coordinate that is no number",
          luaTable ({ stop ("1", 0, red), stop (1, 1, blue) }),
          gradient (0xffff0000, { 0, 0 }, 0xff0000ff, { 1, 1 }, false),
          { formatError ("view.shape.backgroundColor[1].x", "String", "a number") } },
        { "NaN coordinate",
          luaTable ({ stop (0, 0, red), stop (std::numeric_limits<double>::quiet_NaN(), 1, blue) }),
          gradient (0xffff0000, { 0, 0 }, 0xff0000ff, { 0, 1 }, false),
          { formatError ("view.shape.backgroundColor[2].x", "nan", "a number") } },
        { "coordinate beyond a float",
          luaTable ({ stop (0, 1e300, red), stop (1, 1, blue) }),
          gradient (0xffff0000, { 0, 0 }, 0xff0000ff, { 1, 1 }, false),
          { formatError ("view.shape.backgroundColor[1].y", "1e+300", "a number") } },
        { "colour that is no number",
          luaTable ({ stop (0, 0, "red"), stop (1, 1, blue) }),
          gradient (0, { 0, 0 }, 0xff0000ff, { 1, 1 }, false),
          { formatError ("view.shape.backgroundColor[1].color", "String", "a hex number") } },
    };

    for (const auto& c : cases)
    {
        // A new capture per iteration keeps one case's warnings out of the next.
        test::LogCapture log (getLuaLogger());
        EXPECT_TRUE (parseFill (c.input, path) == c.result) << c.name;
        EXPECT_EQ (test::warningTexts (log), c.log) << c.name;
    }
}

TEST (FillValues, CanonicalFormsReadBackToTheSameFill)
{
    // These coordinates have exact binary forms, so exact equality holds after the trip through a
    // var. The set covers the default fill, negative positions and colours with alpha below 0xff.
    const Fill fills[] = { Fill(), juce::Colour (0xff123456),
                           gradient (0xffff0000, { 0, 0 }, 0xff0000ff, { 10, 20.5f }, true),
                           gradient (0x80ffffff, { -1, 2 }, 0, { 3, -4 }, false) };

    for (const auto& fill : fills)
    {
        test::LogCapture log (getLuaLogger());
        const auto written = fillToVar (fill);
        EXPECT_TRUE (parseFill (written, path) == fill) << valueToText (written);
        // Reading back the right fill is not enough: the written form must also parse without a
        // warning.
        EXPECT_TRUE (log.texts().empty());
    }

    // The round trip would accept whatever form parseFill understands, so this fixes the exact
    // table: two stops in order plus a "type" field.
    const auto written = gradientToVar (
        GradientFill::create (juce::Colour (0xffff0000), { 0, 0 }, juce::Colour (0xff0000ff), { 1, 2 }, true));
    EXPECT_TRUE (
        valuesEqual (written, luaTable ({ stop (0.0, 0.0, red), stop (1.0, 2.0, blue) }, { { "type", "radial" } })))
        << valueToText (written);
}

TEST (FillValues, FillsCompareByKindColoursPointsAndRadialFlag)
{
    // Each unequal case below changes one thing against this base: end point, second colour,
    // radial flag or kind. Colours 1 and 2 both have alpha 0 and differ in the blue byte alone, so
    // equality must compare stored values, not what would be visible.
    const auto base = gradient (1, { 0, 0 }, 2, { 1, 1 }, false);
    EXPECT_TRUE (base == gradient (1, { 0, 0 }, 2, { 1, 1 }, false));
    EXPECT_FALSE (base == gradient (1, { 0, 0 }, 2, { 1, 2 }, false));
    EXPECT_FALSE (base == gradient (1, { 0, 0 }, 3, { 1, 1 }, false));
    EXPECT_FALSE (base == gradient (1, { 0, 0 }, 2, { 1, 1 }, true));
    EXPECT_FALSE (base == Fill (juce::Colour (1)));
    EXPECT_TRUE (Fill (juce::Colour (1)) == Fill (juce::Colour (1)));

    // The copy equals its source although their getGradient() results differ, so comparing those
    // results alone could not decide equality.
    auto copy = base;
    EXPECT_TRUE (copy == base);
    EXPECT_NE (copy.getGradient(), base.getGradient());
}
} // namespace
