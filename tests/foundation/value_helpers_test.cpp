/*
 * Checks how dynamic values are turned into text, compared and copied, and how tree nodes get
 * their names and paths. Most tests loop over a table of cases, with maps built by luaTable from
 * elements and named entries. Named entries come first in the text and compare in any order, while
 * elements keep theirs. Paths are read from small trees, before and after these change.
 */
#include "foundation/array_map.h"
#include "foundation/identifiers.h"
#include "foundation/value_helpers.h"
#include "tests/support/lua_table.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using tolvin::DataTree;
using tolvin::var::ArrayMap;

// The loops below reuse c for the current case; that hides this identifier only after the case
// tables have been built with it.
const juce::Identifier a ("a"), b ("b"), c ("c");

using tolvin::test::luaTable;

TEST (ValueHelpers, ValueToTextByKind)
{
    struct Case
    {
        juce::var value;
        const char* text;
    };
    // Text inside a string isn't escaped: the inner quotes and the line break of the second case
    // come out as they are. A void value gives no text, whereas an empty string gives its two
    // quotes.
    const Case cases[] = {
        { "hi", "\"hi\"" },  { "say \"x\"\n", "\"say \"x\"\n\"" },
        { "", "\"\"" },      { 3, "3" },
        { 2.5, "2.5" },      { juce::int64 (1) << 40, "1099511627776" },
        { true, "true" },    { false, "false" },
        { juce::var(), "" }, { luaTable ({ "x", false }, { { a, 1 } }), "{a = 1, \"x\", false}" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tolvin::valueToText (c.value), c.text);
}

TEST (ValueHelpers, TableTextPutsNamedEntriesFirst)
{
    struct Case
    {
        juce::var map;
        const char* text;
    };
    const Case cases[] = {
        { luaTable ({}), "{}" },
        { luaTable ({}, { { b, "s" }, { a, 2 } }), "{b = \"s\", a = 2}" },
        { luaTable ({ 1, 2 }), "{1, 2}" },
        { luaTable ({ luaTable ({}, { { c, 1.5 } }) }, { { a, luaTable ({ true }) } }), "{a = {true}, {c = 1.5}}" },
    };

    // fromVar gives a null pointer for a value that is no map, so each case here must hold a map
    // before the result is dereferenced.
    for (const auto& c : cases)
        EXPECT_EQ (ArrayMap::fromVar (c.map)->toString(), c.text);
}

TEST (ValueHelpers, MapsCompareNamedEntriesInAnyOrderAndElementsInOrder)
{
    const auto reference = luaTable ({ 1, "two", luaTable ({}, { { c, true } }) }, { { a, 1 }, { b, "x" } });

    struct Case
    {
        const char* what;
        juce::var other;
        bool equal;
    };
    const Case cases[] = {
        { "named entries reordered", luaTable ({ 1, "two", luaTable ({}, { { c, true } }) }, { { b, "x" }, { a, 1 } }),
          true },
        { "elements reordered", luaTable ({ "two", 1, luaTable ({}, { { c, true } }) }, { { a, 1 }, { b, "x" } }),
          false },
        { "an element missing", luaTable ({ 1, "two" }, { { a, 1 }, { b, "x" } }), false },
        { "a named entry missing", luaTable ({ 1, "two", luaTable ({}, { { c, true } }) }, { { a, 1 } }), false },
        { "a name differs", luaTable ({ 1, "two", luaTable ({}, { { c, true } }) }, { { a, 1 }, { c, "x" } }), false },
        { "a nested value differs", luaTable ({ 1, "two", luaTable ({}, { { c, false } }) }, { { a, 1 }, { b, "x" } }),
          false },
        { "a value of another type",
          luaTable ({ 1, "two", luaTable ({}, { { c, true } }) }, { { a, "1" }, { b, "x" } }), false },
        { "not a map", juce::var (1), false },
    };

    for (const auto& c : cases)
    {
        // Asked both ways round, since a comparison that walks only the entries of its first
        // argument would miss what the second has in addition, as with the missing named entry.
        EXPECT_EQ (tolvin::valuesEqual (reference, c.other), c.equal) << c.what;
        EXPECT_EQ (tolvin::valuesEqual (c.other, reference), c.equal) << c.what;
    }
    EXPECT_TRUE (tolvin::valuesEqual (reference, reference));
}

TEST (ValueHelpers, SameValueStrictAndLoose)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* what;
        juce::var x, y;
        bool strict, loose;
    };
    // Strict comparison wants the same type too, so 1 differs from 1.0 and from the text 1; the
    // loose one accepts both. NaN equals NaN in both, unlike with == on doubles.
    const Case cases[] = {
        { "NaN and NaN", nan, nan, true, true },
        { "NaN and a number", nan, 1.0, false, false },
        { "infinity and infinity", inf, inf, true, true },
        { "infinities of opposite sign", inf, -inf, false, false },
        { "infinity and a number", inf, 1.0e308, false, false },
        { "one and the text 1", 1, "1", false, true },
        { "int and equal double", 1, 1.0, false, true },
        { "equal strings", "x", "x", true, true },
        { "different numbers", 1, 2, false, false },
        { "true and one", true, 1, false, true },
        { "void and void", juce::var(), juce::var(), true, true },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (tolvin::sameValue (c.x, c.y, true), c.strict) << c.what;
        EXPECT_EQ (tolvin::sameValue (c.x, c.y, false), c.loose) << c.what;
        // Values other than maps are compared strictly, so a change of type counts.
        EXPECT_EQ (tolvin::valuesEqual (c.x, c.y), c.strict) << c.what;
    }
}

TEST (ValueHelpers, ArrayMapCopyAndClone)
{
    ArrayMap original;
    original.named.set (a, 1);
    original.array.add ("x");
    // Raised by hand to 1, so that the copy's count of 0 shows that the count isn't copied along
    // with the contents.
    original.incReferenceCount();

    const ArrayMap copy (original);
    EXPECT_EQ (copy.getReferenceCount(), 0);
    EXPECT_EQ (copy.toString(), "{a = 1, \"x\"}");

    // Cloning takes the contents out of the original, which is left empty, and puts them in a new
    // map owned by the returned value alone, hence its count of 1.
    const auto held = ArrayMap::clone (original);
    EXPECT_TRUE (original.named.isEmpty());
    EXPECT_TRUE (original.array.isEmpty());
    EXPECT_EQ (tolvin::valueToText (held), "{a = 1, \"x\"}");
    EXPECT_EQ (ArrayMap::fromVar (held)->getReferenceCount(), 1);
    EXPECT_EQ (ArrayMap::fromVar (juce::var (1)), nullptr);
    // Undoes the increment above. The map lives on the stack, so its count must come down without
    // the deletion that an ordinary release at zero brings.
    original.decReferenceCountWithoutDeleting();
}

TEST (ValueHelpers, ObjectNamesAndPaths)
{
    using namespace tolvin;
    DataTree root (ids::App, { { ids::objectName, "Main" } });
    DataTree button (ids::Button);
    DataTree ok (ids::Button, { { ids::objectName, "ok" } });
    root.addChild (button, -1, nullptr);
    button.addChild (ok, -1, nullptr);

    EXPECT_EQ (getObjectName (root), "Main");
    // A node without a name goes by its type, here Button.
    EXPECT_EQ (getObjectName (button), "Button");
    EXPECT_EQ (getObjectName (DataTree (ids::Frame, { { ids::objectName, 12 } })), "12");
    EXPECT_EQ (getObjectPath (root), "Main");
    EXPECT_EQ (getObjectPath (button), "Main.Button");
    EXPECT_EQ (getObjectPath (ok), "Main.Button.ok");
    EXPECT_EQ (getObjectPath (DataTree()), "unnamed");
    EXPECT_EQ (makePropertyPath ("Main.Button", "value"), "Main.Button.value");
}

TEST (ValueHelpers, PropertyPathGetterReadsThePathWhenCalled)
{
    using namespace tolvin;
    DataTree root (ids::App, { { ids::objectName, "Main" } });
    DataTree fader (ids::Fader);
    root.addChild (fader, -1, nullptr);

    const auto getter = makePropertyPathGetter (fader, ids::value);
    // Copied before the rename, so the new name in its result shows that the getter holds the node
    // and not a finished text.
    const auto copy = getter;
    EXPECT_EQ (getter(), "Main.Fader.value");

    fader.setProperty (ids::objectName, "volume", nullptr);
    EXPECT_EQ (copy(), "Main.volume.value");
    // Without its parent the fader becomes the top of its own path.
    root.removeChild (0, nullptr);
    EXPECT_EQ (getter(), "volume.value");
}

TEST (ValueHelpers, OptionalIdentifierOnlyForStrings)
{
    const auto fromText = tolvin::getOptionalIdentifier ("frequency");
    ASSERT_TRUE (fromText.has_value());
    EXPECT_EQ (*fromText, tolvin::ids::frequency);

    for (const auto& notText : { juce::var(), juce::var (1), juce::var (true), luaTable ({ "frequency" }) })
        EXPECT_FALSE (tolvin::getOptionalIdentifier (notText).has_value()) << tolvin::valueToText (notText);
}
} // namespace
