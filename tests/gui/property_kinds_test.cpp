/*
 * Checks how each kind of property is read from a node: what the member becomes, what the node
 * holds afterwards and which warnings are logged. The tables of cases go to checkKind, which
 * builds a fresh node per case, constructs a SingleProperty on it and compares all three results.
 * Reading happens while that owner is constructed, so the checks can follow at once. Depending on
 * the kind, the node keeps the value as written or gets the one it was turned into, and a refused
 * value ends as either the owner's default or a fixed value of the kind.
 */
#include "foundation/identifiers.h"
#include "gui/colour_values.h"
#include "gui/prop_group.h"
#include "tests/gui/lua_warnings.h"
#include "tests/support/lua_table.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using namespace tolvin;
using test::luaTable;
using Strings = std::vector<std::string>;

const auto nan = std::numeric_limits<double>::quiet_NaN();
// The same name ends the path in formatError, "view.widget.prop"; change both together.
const juce::Identifier property ("prop");

/** An owner of one property of the member type, bound to a node "view.widget". */
template <typename Member>
struct SingleProperty
{
    Member defaultValue;
    Member member = defaultValue;
    // Declared last because its constructor receives *this and already fills member. Placed before
    // the values, its result would be overwritten by member's own initialiser.
    PropGroup<SingleProperty> props;

    SingleProperty (const DataTree& node, Member fallback) : defaultValue (fallback), props (node, *this) {}

    // Names the one property for the group to read. No test calls it by hand: checkKind only
    // constructs the owner and then finds member filled.
    void applyProperties()
    {
        props.apply (member, typename PropGroup<SingleProperty>::template Prop<Member> { property, &defaultValue });
    }
};

/** What one node value turns into: the member, the value the node holds afterwards
    (compared with its type) and the warnings. */
template <typename Member>
struct KindCase
{
    juce::var input;
    Member member;
    juce::var written;
    // The complete list in order; an empty one demands that nothing was logged.
    Strings log;
};

// A default that differs from the result of a refused input shows where that result comes from:
// Int falls back to its default -1, while Colour gives transparent although its default is
// 0xff123456.
template <typename Member>
void checkKind (const std::vector<KindCase<Member>>& cases, const Member& defaultValue)
{
    for (const auto& c : cases)
    {
        // The parent is needed for the warnings, whose path starts with its name.
        DataTree view { ids::Frame, { { ids::objectName, "view" } } };
        DataTree node { ids::Frame, { { ids::objectName, "widget" }, { property, c.input } } };
        view.addChild (node, -1, nullptr);

        // Opened after the nodes are built and before the owner, so it holds just what reading the
        // property logs.
        test::LogCapture log (getLuaLogger());
        const SingleProperty<Member> owner (node, defaultValue);
        // Fetched only now, since constructing the owner is what may replace the value.
        const auto& written = node.getProperty (property);

        // PropertyKind decides what counts as equal, so Member needs no operator== here.
        EXPECT_FALSE (PropertyKind<Member>::differs (owner.member, c.member)) << valueToText (c.input);
        EXPECT_TRUE (valuesEqual (written, c.written))
            << valueToText (c.input) << " left " << valueToText (written) << " in the node";
        EXPECT_EQ (test::warningTexts (log), c.log) << valueToText (c.input);
    }
}

std::string formatError (const std::string& got, const std::string& expected)
{
    return test::formatErrorText ("view.widget.prop", got, expected);
}

// Takes the value as the message quotes it: text as it was written ("1e999"), a number as
// formatted ("1e+300").
const auto finiteNumberError = [] (const std::string& got) { return formatError (got, "a finite number"); };

// Numbers stay numbers in the node, while the text "true" is replaced by a bool. NaN is neither
// true nor false, so the default is used and written.
TEST (PropertyKinds, Bool)
{
    checkKind<bool> ({ { true, true, true, {} },
                       { 1, true, 1, {} },
                       { 0.0, false, 0.0, {} },
                       { "true", true, true, {} },
                       { nan, true, true, { finiteNumberError ("nan") } } },
                     true);
}

// The member is cut to int (5.7 to 5) or limited to its range (2 to the power of 40 becomes the
// maximum) without touching the node. Text is replaced by its number, and text without one gives 0
// with no warning.
TEST (PropertyKinds, Int)
{
    checkKind<int> ({ { 7, 7, 7, {} },
                      { "12", 12, 12, {} },
                      { 5.7, 5, 5.7, {} },
                      { "abc", 0, 0, {} },
                      { true, 1, 1, {} },
                      { test::int64Var (juce::int64 (1) << 40),
                        std::numeric_limits<int>::max(),
                        test::int64Var (juce::int64 (1) << 40),
                        {} },
                      { nan, -1, -1, { finiteNumberError ("nan") } } },
                    -1);
}

// "1e999" is too large for a double and becomes infinity, so it is refused like a written
// infinity, whereas "abc" quietly reads as 0.
TEST (PropertyKinds, Double)
{
    checkKind<double> ({ { 0.25, 0.25, 0.25, {} },
                         { 3, 3.0, 3, {} },
                         { "12.5", 12.5, 12.5, {} },
                         { "abc", 0.0, 0.0, {} },
                         { "1e999", 4.0, 4.0, { finiteNumberError ("1e999") } },
                         { std::numeric_limits<double>::infinity(), 4.0, 4.0, { finiteNumberError ("inf") } } },
                       4.0);
}

// The node keeps the double 0.1 while the member holds the nearest float. 1e300 is finite as a
// double but beyond the range of a float, about 3.4e38, and is refused.
TEST (PropertyKinds, Float)
{
    checkKind<float> ({ { 0.1, 0.1f, 0.1, {} },
                        { 3, 3.0f, 3, {} },
                        { "12.5", 12.5f, 12.5, {} },
                        { "x", 0.0f, 0.0, {} },
                        { 1e300, 2.0f, 2.0, { finiteNumberError ("1e+300") } } },
                      2.0f);
}

TEST (PropertyKinds, Text)
{
    checkKind<juce::String> ({ { "abc", "abc", "abc", {} }, { 5, "5", "5", {} }, { true, "1", "1", {} } }, "default");
}

// Colours from 0x80000000 up do not fit a positive int, hence the 64-bit vars. -1 keeps its low 32
// bits and is written as 0xffffffff; 255.7 loses its fraction in the node too.
TEST (PropertyKinds, Colour)
{
    const juce::Colour transparent;
    checkKind<juce::Colour> (
        { { test::int64Var (0xff000000), juce::Colour (0xff000000), test::int64Var (0xff000000), {} },
          { 255, juce::Colour (0xff), 255, {} },
          { 255.7, juce::Colour (0xff), test::int64Var (255), {} },
          { -1, juce::Colour (0xffffffff), test::int64Var (0xffffffff), {} },
          { "red", transparent, test::int64Var (0), { formatError ("String", "a hex number") } },
          { nan, transparent, test::int64Var (0), { formatError ("nan", "a hex number") } } },
        juce::Colour (0xff123456));
}

TEST (PropertyKinds, Fill)
{
    const auto stop = [] (juce::var x, juce::var y, juce::var colour) {
        return luaTable ({}, { { "x", x }, { "y", y }, { "color", colour } });
    };
    const Fill gradient (
        GradientFill::create (juce::Colour (0xffff0000), { 0, 0 }, juce::Colour (0xff0000ff), { 1, 2 }, false));

    // The table has no "type" and whole-number positions; the node gets "linear" added and the
    // positions as doubles, which matters because the comparison includes types.
    checkKind<Fill> (
        { { 255, juce::Colour (0xff), 255, {} },
          { luaTable ({ stop (0, 0, test::int64Var (0xffff0000)), stop (1, 2, test::int64Var (0xff0000ff)) }),
            gradient,
            luaTable ({ stop (0.0, 0.0, test::int64Var (0xffff0000)), stop (1.0, 2.0, test::int64Var (0xff0000ff)) },
                      { { "type", "linear" } }),
            {} },
          { "red", Fill(), test::int64Var (0), { formatError ("String", "a hex number or table") } } },
        Fill (juce::Colour (0xff123456)));
}

TEST (PropertyKinds, Justification)
{
    const auto names = "'left', 'right', 'center'\n  or ('top' / 'bottom') .. ('Left' / 'Right')\n  or 'center' .. "
                       "('Left' / 'Right' / 'Top' / 'Bottom')";
    // Names are matched with their case, so "Center" is refused. A refused value gives left, not
    // the default centred.
    checkKind<juce::Justification> (
        { { "center", juce::Justification::centred, "center", {} },
          { "Center", juce::Justification::left, "left", { formatError ("Center", names) } },
          { 36, juce::Justification::left, "left", { formatError ("Number", "a String") } } },
        juce::Justification::centred);
}

TEST (PropertyKinds, ModifierKeys)
{
    // The flags add up: shift 1 and ctrl 2 give 3. Outside macOS, JUCE uses one flag for ctrl and
    // command, so writing the flags back names both, in a fixed order whatever the order of the
    // input.
    checkKind<juce::ModifierKeys> (
        { { "shift", juce::ModifierKeys (1), "shift", {} },
          { "ctrl", juce::ModifierKeys (2), luaTable ({ "ctrl", "command" }), {} },
          { luaTable ({ "ctrl", "shift" }), juce::ModifierKeys (3), luaTable ({ "shift", "ctrl", "command" }), {} },
          { "meta",
            juce::ModifierKeys (0),
            "none",
            { formatError ("meta", "'none', 'shift', 'ctrl', 'alt' or 'command'") } } },
        juce::ModifierKeys (4));
}

TEST (PropertyKinds, Orientation)
{
    // The default is horizontal, so the vertical after "diagonal" is the kind's own fallback.
    checkKind<Orientation> ({ { "horizontal", Orientation::horizontal, "horizontal", {} },
                              { "diagonal",
                                Orientation::vertical,
                                "vertical",
                                { formatError ("diagonal", "'horizontal' or 'vertical'") } } },
                            Orientation::horizontal);
}

TEST (PropertyKinds, HitTestMode)
{
    // An unknown name gives custom, but a margin out of range keeps the mode and is only limited:
    // 300 becomes 255 in the member and in the node.
    checkKind<HitTestMode> ({ { "all", { 0, 0, HitTestMode::all }, "all", {} },
                              { "hand",
                                { 0, 0, HitTestMode::custom },
                                "custom",
                                { formatError ("hand", "'all', 'none', 'custom' or 'natural'") } },
                              { luaTable ({ "natural", 300, 0 }),
                                { 255, 0, HitTestMode::natural },
                                luaTable ({ "natural", 255, 0 }),
                                { formatError ("300", "expandX must be between 0 and 255") } } },
                            HitTestMode { 0, 0, HitTestMode::none });
}

TEST (PropertyKinds, MouseCursor)
{
    using MC = juce::MouseCursor;
    checkKind<MC> ({ { "pointing", MC::PointingHandCursor, "pointing", {} },
                     { "hand",
                       MC::ParentCursor,
                       "parent",
                       { formatError ("hand", "'normal', 'pointing', 'draggable' or 'text'") } },
                     { 3, MC::ParentCursor, "parent", { formatError ("Number", "a String") } } },
                   MC (MC::NormalCursor));
}

TEST (PropertyKinds, GridTracks)
{
    using Track = juce::Grid::TrackInfo;
    const GridTracks three { Track (juce::Grid::Fr (1)), Track (juce::Grid::Fr (1)), Track (juce::Grid::Fr (1)) };
    // A plain count stands for that many tracks of one fraction each, and stays a count in the
    // node. Units are read in either case but written in lower case, so "2RATIO" comes back as
    // "2ratio".
    checkKind<GridTracks> ({ { 3, three, 3, {} },
                             { luaTable ({ "auto", 100, "2ratio" }),
                               { Track(), Track (juce::Grid::Px (100)), Track (juce::Grid::Fr (2)) },
                               luaTable ({ "auto", 100, "2ratio" }),
                               {} },
                             { luaTable ({ "2RATIO" }), { Track (juce::Grid::Fr (2)) }, luaTable ({ "2ratio" }), {} },
                             { "x", {}, 0, { formatError ("String", "a Number or an Array") } } },
                           {});
}

TEST (PropertyKinds, CursorDefaultIsTheNormalArrowAndNothingIsWritten)
{
    // Without a value there is nothing to convert: the member keeps its default and the node must
    // not gain the property.
    DataTree node { ids::Frame };
    const SingleProperty<juce::MouseCursor> owner (node, juce::MouseCursor::NormalCursor);
    EXPECT_TRUE (owner.member == juce::MouseCursor::NormalCursor);
    EXPECT_FALSE (node.hasProperty (property));
}
} // namespace
