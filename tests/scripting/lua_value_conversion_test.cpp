/*
 * Checks the conversion between Lua values and juce::var in both directions, with tables as
 * ArrayMaps that have an array part and a named part. From Lua, a table is read by its own
 * entries, and what can't be represented is left out or becomes void, in several cases with a
 * logged message. Towards Lua, a map becomes a table again, and the same depth limit ends a map
 * that holds itself. Tests compare values by their text and usually the log as well, so a silent
 * loss and an unexpected message both show up. The last test covers the helpers that turn single
 * Lua keys into names.
 */
#include "foundation/array_map.h"
#include "foundation/value_helpers.h"
#include "scripting/lua_function.h"
#include "scripting/lua_value_conversion.h"
#include "tests/support/log_capture.h"
#include "tests/support/scripting/lua_test_state.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using namespace tolvin;
using tolvin::test::LuaLogCapture;
using tolvin::test::LuaTestState;

// An ArrayMap value from an array part and a named part.
juce::var mapOf (juce::Array<juce::var> array, std::initializer_list<std::pair<const char*, juce::var>> named = {})
{
    var::ArrayMap map;
    map.array = std::move (array);
    for (const auto& [name, value] : named)
        map.named.set (name, value);
    return var::ArrayMap::clone (map);
}

// A Lua expression of a table nested depth levels deep: {{{...}}}.
std::string nestedTable (int depth)
{
    // The loop starts at 2 because the first empty table is already level one: a depth of 3 wraps
    // it twice and gives {{{}}}, and a depth of 1 runs no turn.
    return "(function () local t = {} for i = 2, " + std::to_string (depth) + " do t = { t } end return t end) ()";
}

class LuaValueConversion : public ::testing::Test
{
protected:
    juce::var fromLua (const std::string& expression) const { return luaToVar (lua.eval ("return " + expression)); }

    LuaTestState lua;
    LuaLogCapture log;
};

TEST_F (LuaValueConversion, LuaValuesBecomeVars)
{
    // Tables compare by their text; void prints as nothing.
    const struct
    {
        std::string lua;
        const char* text;
        // nullptr where the conversion must stay silent.
        const char* logged;
    } cases[] = {
        { "'text'", "\"text\"", nullptr },
        { "true", "true", nullptr },
        { "nil", "", nullptr },
        { "print", "", nullptr },
        { "coroutine.create (print)", "", nullptr },
        { "{ 10, 20, x = 1 }", "{x = 1, 10, 20}", nullptr },
        { "{ [3] = 'c' }", "{, , \"c\"}", nullptr },
        { "{ [0] = 1, [-1] = 2 }", "{}", nullptr },
        { "{ [1.5] = 1, [true] = 2 }", "{}", nullptr },
        { "{ [2.0] = 'b', [1] = 'a' }", "{\"a\", \"b\"}", nullptr },
        { "{ [3] = 'c', [2] = 'b', [1] = 'a', [4] = 'd' }", "{\"a\", \"b\", \"c\", \"d\"}", nullptr },
        { "{ [1] = 'a', [3] = 'c', [5] = 'e' }", "{\"a\", , \"c\", , \"e\"}", nullptr },
        { "{ 1, nil, 3 }", "{1, , 3}", nullptr },
        { "{ [''] = 1 }", "{ = 1}", nullptr },
        // The table's own entries count, not its metatable's: no __pairs, __index or __len.
        { "setmetatable ({ 1 }, { __pairs = function () return next, { x = 2 } end, __index = { y = 3 }, "
          "__len = function () return 5 end })",
          "{1}", nullptr },
        { "{ a = { b = { 'deep' } } }", "{a = {b = {\"deep\"}}}", nullptr },
        // A table that contains itself, or one table under two keys: the second encounter is refused.
        { "(function () local t = {} t.self = t return t end) ()", "{self = }",
          "Tables may not contain circular references. Property 'self' points to an existing table." },
        { "(function () local s = {} return { s, s } end) ()", "{{}, }",
          "Tables may not contain circular references. Property '2' points to an existing table." },
        // Sparse keys make no huge arrays: at most 1024 holes beyond the entry count.
        { "{ [1026] = 1 }", "",
          "Table key 1026 is too large for a table of 1 entries; a sequence may miss at most 1024 elements." },
        { "{ [2^40] = 1 }", "",
          "Table key 1099511627776 is too large for a table of 1 entries; a sequence may miss at most 1024 elements." },
        { "{ list = { [math.maxinteger] = 1 }, 5 }", "{list = , 5}",
          "Table key 9223372036854775807 is too large for a table of 1 entries; a sequence may miss at most 1024 "
          "elements." },
        // Every entry counts, whichever the traversal meets first.
        { "{ [1032] = 1, a = 1, b = 2, c = 3, d = 4, e = 5, f = 6 }", "",
          "Table key 1032 is too large for a table of 7 entries; a sequence may miss at most 1024 elements." },
    };

    // Functions, coroutines and keys such as 0, -1, 1.5 or true are dropped without a word, while
    // refused tables are logged. A refused inner table costs only its own value: the outer one
    // keeps its other entries, as in {list = , 5}. The key 2.0 counts as 2, since Lua itself
    // stores whole float keys as integers.
    for (const auto& c : cases)
    {
        log.clear();
        EXPECT_EQ (valueToText (fromLua (c.lua)), juce::String (c.text)) << c.lua;
        if (c.logged != nullptr)
            EXPECT_EQ (log.texts(), std::vector<std::string> { c.logged }) << c.lua;
        else
            EXPECT_TRUE (log.lines().empty()) << c.lua;
    }

    // Text alone doesn't settle the type, so it is checked apart: 3 is a 64-bit integer, 3.0 a
    // double, and '3' stays a string although it reads as a number.
    EXPECT_TRUE (fromLua ("3").isInt64());
    EXPECT_EQ (static_cast<juce::int64> (fromLua ("3")), 3);
    EXPECT_TRUE (fromLua ("3.0").isDouble());
    EXPECT_TRUE (fromLua ("'3'").isString());
    // The largest key allowed is the entry count plus 1024. With one entry that is 1025, so this
    // passes and the 1026 above is refused.
    EXPECT_EQ (var::ArrayMap::fromVar (fromLua ("{ [1025] = 1 }"))->array.size(), 1025);
    // Named entries count too: seven entries allow 7 + 1024 = 1031, one below the 1032 refused
    // above.
    EXPECT_EQ (
        var::ArrayMap::fromVar (fromLua ("{ [1031] = 1, a = 1, b = 2, c = 3, d = 4, e = 5, f = 6 }"))->array.size(),
        1031);
}

TEST_F (LuaValueConversion, NumbersKeepTheirTypeAtEveryDepth)
{
    // Pairs an integer with a float of the same value at three depths and in both parts of a
    // table, so a conversion that goes by the value alone would be caught.
    const auto value = fromLua ("{ 3, 3.0, n = { i = 4, f = 4.0, { 5, 5.0 } } }");
    const auto* outer = var::ArrayMap::fromVar (value);
    ASSERT_NE (outer, nullptr);
    EXPECT_TRUE (outer->array[0].isInt64());
    EXPECT_TRUE (outer->array[1].isDouble());
    const auto* inner = var::ArrayMap::fromVar (outer->named["n"]);
    ASSERT_NE (inner, nullptr);
    EXPECT_TRUE (inner->named["i"].isInt64());
    EXPECT_TRUE (inner->named["f"].isDouble());
    // The innermost table has no key of its own, so it lands in the array part of n, at index 0
    // here and [1] in Lua.
    const auto* innermost = var::ArrayMap::fromVar (inner->array[0]);
    ASSERT_NE (innermost, nullptr);
    EXPECT_TRUE (innermost->array[0].isInt64());
    EXPECT_TRUE (innermost->array[1].isDouble());
}

TEST_F (LuaValueConversion, ManyNamesAndStringsKeepTheirOwnTexts)
{
    // More distinct keys and strings than any cache of names holds, short and long, repeated and not.
    const auto value = fromLua (R"lua((function ()
        local long = string.rep ('x', 50)
        local t = { list = {} }
        for i = 1, 300 do
            t['k' .. i] = 'v' .. (i % 7)
            t[long .. i] = long .. (i % 5)
            t.list[i] = { name = 'item ' .. i, kind = 'v' .. (i % 3), [long] = i }
        end
        return t
    end) ())lua");
    const auto* map = var::ArrayMap::fromVar (value);
    ASSERT_NE (map, nullptr);
    // The same text as string.rep makes in the script. Fifty characters exceed Lua's usual limit
    // of 40 for short strings, so the keys include both of its kinds of string.
    const juce::String longText = juce::String::repeatedString ("x", 50);
    // 300 keys with 'k', 300 long ones and "list".
    EXPECT_EQ (map->named.size(), 601);
    const auto* list = var::ArrayMap::fromVar (map->named["list"]);
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->array.size(), 300);
    for (int i = 1; i <= 300; ++i)
    {
        EXPECT_EQ (map->named[juce::Identifier ("k" + juce::String (i))], juce::var ("v" + juce::String (i % 7))) << i;
        EXPECT_EQ (map->named[juce::Identifier (longText + juce::String (i))],
                   juce::var (longText + juce::String (i % 5)))
            << i;
        // Lua counts from 1 and the array from 0, so record i is at i - 1.
        const auto* record = var::ArrayMap::fromVar (list->array[i - 1]);
        ASSERT_NE (record, nullptr) << i;
        EXPECT_EQ (record->named["name"], juce::var ("item " + juce::String (i))) << i;
        EXPECT_EQ (record->named["kind"], juce::var ("v" + juce::String (i % 3))) << i;
        EXPECT_EQ (static_cast<juce::int64> (record->named[juce::Identifier (longText)]), i) << i;
    }
    EXPECT_TRUE (log.lines().empty());
}

TEST_F (LuaValueConversion, KeysWithANulCharacterAreLeftOut)
{
    // Cut at the NUL, both keys would name one property "a".
    EXPECT_EQ (valueToText (fromLua ("{ ['a\\0b'] = 1, ['a\\0c'] = 2, d = 3, { ['\\0'] = 4 } }")), "{d = 3, {}}");
    auto texts = log.texts();
    // Lua doesn't fix the order in which it walks string keys, so the messages can come in a
    // different order from run to run. Each NUL is shown as a backslash and a zero, and sorting
    // puts the backslash before the letter a.
    std::sort (texts.begin(), texts.end());
    EXPECT_EQ (texts, (std::vector<std::string> {
                          "Table key can't have a name with a NUL character: '\\0'.",
                          "Table key can't have a name with a NUL character: 'a\\0b'.",
                          "Table key can't have a name with a NUL character: 'a\\0c'.",
                      }));
}

TEST_F (LuaValueConversion, KeysThatAreNotWellFormedUtf8AreLeftOut)
{
    // JUCE's string pool decodes an overlong form to the character it spells, so once
    // "\xC1\x9Aq" had been pooled, a later key "Zq" came back as those other bytes.
    // Each key is written as a Lua escape, which is also how the message shows it.
    for (const auto* key : {
             "\\xC1\\x9Aq",          // overlong "Z"
             "\\xE0\\x80\\xAF",      // overlong "/"
             "\\xED\\xA0\\x80",      // a surrogate
             "\\xF4\\x90\\x80\\x80", // above U+10FFFF
             "a\\xFF",               // no UTF-8 byte at all
             "\\xC3",                // cut short
         })
    {
        SCOPED_TRACE (key);
        log.clear();
        // Doubled braces give fmt's literal ones. The key still holds its backslashes as text
        // here, and Lua turns them into bytes when it compiles the script. The neighbour Zq must
        // survive each time under its own name.
        EXPECT_EQ (valueToText (fromLua (fmt::format ("{{ ['{}'] = 1, Zq = 2 }}", key))), "{Zq = 2}");
        EXPECT_EQ (log.texts(), (std::vector<std::string> {
                                    fmt::format ("Table key can't have a name that is not valid UTF-8: '{}'.", key) }));
    }

    // The counterpart: well-formed characters beyond ASCII are kept as they are, so the check
    // turns down bad encoding and not every high byte.
    log.clear();
    EXPECT_EQ (valueToText (fromLua ("{ ['gr\\xC3\\xBC\\xC3\\x9F'] = 1 }")), "{gr\xC3\xBC\xC3\x9F = 1}");
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (LuaValueConversion, ATableMetAgainAfterManyOthersIsRefused)
{
    // The first inner table appears again only under the last key, after 499 others. By then it is
    // no ancestor of the place where it is met, so the conversion has to remember each table it
    // has seen, not just those it is inside of.
    const auto value =
        fromLua ("(function () local t = {} for i = 1, 500 do t[i] = {} end t.again = t[1] return t end) ()");
    const auto* map = var::ArrayMap::fromVar (value);
    ASSERT_NE (map, nullptr);
    // Refusing the repeated table leaves the first encounter and the other 499 untouched.
    EXPECT_EQ (map->array.size(), 500);
    EXPECT_TRUE (map->named["again"].isVoid());
    EXPECT_EQ (log.texts(),
               std::vector<std::string> {
                   "Tables may not contain circular references. Property 'again' points to an existing table." });
}

TEST_F (LuaValueConversion, NestingStopsAtTheDepthLimit)
{
    // Follows the first element from map to map and counts each one. An empty array part ends the
    // walk with a void value, so the innermost empty table still counts: {{}} gives 2.
    const auto depthOf = [] (juce::var value)
    {
        int depth = 0;
        while (auto* map = var::ArrayMap::fromVar (value))
        {
            ++depth;
            value = map->array.isEmpty() ? juce::var() : map->array.getFirst();
        }
        return depth;
    };
    // Exactly at the limit nothing is cut and nothing is logged.
    EXPECT_EQ (depthOf (fromLua (nestedTable (100))), 100);
    EXPECT_TRUE (log.lines().empty());
    // Levels 101 to 1000 are dropped, with a single message and not one for each level lost.
    EXPECT_EQ (depthOf (fromLua (nestedTable (1000))), 100);
    EXPECT_EQ (log.texts(), std::vector<std::string> { "Tables may not be nested more than 100 levels deep." });
}

TEST_F (LuaValueConversion, VarsBecomeLuaValues)
{
    lua_State* L = lua.state;
    const auto typeAndText = [L] (const juce::var* value)
    {
        const auto object = varToLua (L, value);
        // Must come before the push: it restores the stack when the lambda ends, which removes
        // both the value and the string that luaL_tolstring pushes.
        lua::StackGuard guard (L);
        object.push (L);
        // Lua calls 3 and 3.0 both "number", so the subtype is asked for separately.
        const auto type = std::string (luaL_typename (L, -1)) + (lua_isinteger (L, -1) ? " integer" : "");
        // The text belongs to Lua and sits on its stack. Joining it to a std::string copies it
        // before the guard removes it.
        return type + " " + luaL_tolstring (L, -1, nullptr);
    };

    // Becoming a table takes an ArrayMap: a plain juce array turns into nil, like binary data and
    // native functions. The shifted value, 1099511627776, doesn't fit in 32 bits, so it shows that
    // the upper half is kept.
    const juce::var values[] = { true,
                                 3,
                                 juce::int64 (1) << 40,
                                 3.0,
                                 juce::String::fromUTF8 ("é"),
                                 juce::var(),
                                 juce::var::undefined(),
                                 juce::Array<juce::var> { 1, 2 },
                                 juce::MemoryBlock (4),
                                 juce::var (juce::var::NativeFunction ([] (const juce::var::NativeFunctionArgs&)
                                                                       { return juce::var(); })) };
    const char* expected[] = { "boolean true", "number integer 3", "number integer 1099511627776",
                               "number 3.0",   "string é",         "nil nil",
                               "nil nil",      "nil nil",          "nil nil",
                               "nil nil" };
    for (std::size_t i = 0; i < std::size (values); ++i)
        EXPECT_EQ (typeAndText (&values[i]), expected[i]) << i;
    // A null pointer is accepted and means nil, just like a void value.
    EXPECT_EQ (typeAndText (nullptr), "nil nil");
}

TEST_F (LuaValueConversion, TablesSurviveTheRoundTrip)
{
    for (const auto* table : { "{ 10, 20, x = 1 }", "{ a = { 1, { b = 'c' } }, [2] = 2.5, [1] = false }", "{}" })
    {
        const auto original = fromLua (table);
        const auto back = varToLua (lua.state, &original);
        // The comparison is made after the way back, so an entry lost or changed in type towards
        // Lua has to show up here if valuesEqual tells the two apart.
        EXPECT_TRUE (valuesEqual (luaToVar (back), original)) << table;
    }
    // Both parts reach Lua with their keys: array part first, names as strings.
    const auto value = mapOf ({ "one", "two" }, { { "name", 7 } });
    lua.state->globals().set ("t", varToLua (lua.state, &value));
    // The length is 2 because the name doesn't count as part of the sequence. Joined with "one",
    // "two" and 7 it gives "2onetwo7".
    EXPECT_EQ (lua.eval ("return #t .. t[1] .. t[2] .. t.name").as<std::string>(), "2onetwo7");
}

TEST_F (LuaValueConversion, VarsPassAsArgumentsAndResultsOfNativeFunctions)
{
    // One call covers both directions: the table becomes a var for the argument, and the returned
    // map becomes a table with that argument at index 1.
    lua.state->globals().set ("wrap", lua::Function { [] (const juce::var& value) { return mapOf ({ value }); } });
    EXPECT_EQ (lua.eval ("return wrap ({ x = 2 })[1].x").as<int>(), 2);
}

TEST_F (LuaValueConversion, AMapThatHoldsItselfStopsAtTheDepthLimit)
{
    auto value = mapOf ({});
    // The map now sits in its own array part, so walking down it never reaches an end.
    var::ArrayMap::fromVar (value)->array.add (value);
    // In this direction the depth limit is what stops the cycle, as the message expected below is
    // the one about nesting, not the one about circular references.
    const auto converted = varToLua (lua.state, &value);
    // Reaching the limit doesn't discard the result: the outer levels still arrive as a table.
    EXPECT_EQ (converted.type(), lua::Type::table);
    EXPECT_EQ (log.texts(), std::vector<std::string> { "Tables may not be nested more than 100 levels deep." });
    // Break the cycle so the map is freed.
    var::ArrayMap::fromVar (value)->array.clear();
}

TEST_F (LuaValueConversion, KeysBecomeNames)
{
    const struct
    {
        const char* key;
        const char* text;
        // The word that ends the message, or nullptr where the key is accepted.
        const char* logged;
    } cases[] = {
        { "'name'", "name", nullptr }, { "3", "3", nullptr },
        { "3.0", "3", nullptr },       { "2.5", "", "fractional number" },
        { "true", "", "boolean" },     { "{}", "", "table" },
        { "nil", "", "nil" },
    };
    for (const auto& c : cases)
    {
        log.clear();
        // A refused key gives an empty string. Of the numbers, 3 and 3.0 both become "3" because
        // they are whole, while 2.5 is refused.
        EXPECT_EQ (luaKeyToString (lua.eval (std::string ("return ") + c.key)), juce::String (c.text)) << c.key;
        if (c.logged != nullptr)
            EXPECT_EQ (log.texts(),
                       std::vector<std::string> {
                           std::string ("Child objects and properties may only be referenced by strings "
                                        "or integers. You used a ")
                           + c.logged })
                << c.key;
        else
            EXPECT_TRUE (log.lines().empty()) << c.key;
    }

    // Stricter than the function above: only a non-empty string gives a name, and a number, which
    // luaKeyToString accepts, gives a null identifier.
    EXPECT_EQ (luaStringToIdentifier (lua.eval ("return 'x'")), juce::Identifier ("x"));
    EXPECT_TRUE (luaStringToIdentifier (lua.eval ("return ''")).isNull());
    EXPECT_TRUE (luaStringToIdentifier (lua.eval ("return 5")).isNull());
}
} // namespace
