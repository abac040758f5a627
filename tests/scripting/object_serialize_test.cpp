/*
 * Checks a Lua module that writes values as Lua constructor text and reads such text back without
 * running it. The fixture loads it into a fresh state as the global serialize, next to a deep
 * comparison, and its helpers hand C++ text to Lua. Readable input is mostly checked by writing
 * the value again and comparing the text. Malformed input must give nil and a message, while a
 * value with no text form raises a Lua error. Later tests fix the limits on nesting, escapes, keys
 * and very long numbers.
 */
#include "scripting/lua_code.h"
#include "tests/support/scripting/lua_test_state.h"
#include "tests/support/scripting/project_modules.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace tolvin;

// A project-like state with "tolvin.object.serialize" as the global serialize, and
// same (a, b): deep equality that tells integers from floats and NaN from nothing.
class ObjectSerialize : public ::testing::Test
{
protected:
    ObjectSerialize()
    {
        LuaCode::registerPrint (lua.state);
        LuaCode::initialiseState (lua.state, modules.source);
        // The first loop also catches keys that b lacks, since nil has another type; the second
        // catches extra keys in b. NaN is the one number unequal to itself, so a ~= a and b ~= b
        // accepts a pair of NaNs.
        lua.eval ("serialize = require ('tolvin.object.serialize')\n"
                  "function same (a, b)\n"
                  "  if type (a) ~= type (b) then return false end\n"
                  "  if type (a) == 'number' then\n"
                  "    return math.type (a) == math.type (b) and (a == b or (a ~= a and b ~= b))\n"
                  "  end\n"
                  "  if type (a) ~= 'table' then return a == b end\n"
                  "  for k, v in pairs (a) do if not same (v, b[k]) then return false end end\n"
                  "  for k in pairs (b) do if a[k] == nil then return false end end\n"
                  "  return true\n"
                  "end");
    }

    std::string text (const std::string& expression) const
    {
        return lua.eval ("return serialize.objectToString (" + expression + ")").as<std::string>();
    }

    // The message of reading text, or "read" when it gave a value.
    std::string readFailure (const std::string& luaText) const
    {
        // Set as a global rather than pasted into the chunk, so quotes, newlines and raw bytes
        // reach the reader unchanged.
        lua.state->globals().set ("input", luaText);
        // Nil without a message counts as read, because the text "nil" is valid input. There is no
        // pcall, so an error raised while reading leaves eval as an exception and fails the test.
        return lua
            .eval ("local value, message = serialize.stringToObject (input)\n"
                   "if value ~= nil or message == nil then return 'read' end\n"
                   "return message")
            .as<std::string>();
    }

    // What reading text gives: the value's text, "nil, " and the message, or
    // "raised: " and the error when reading raised one.
    std::string read (const std::string& luaText) const
    {
        lua.state->globals().set ("input", luaText);
        // pcall tells a raised error from the normal nil and message. A good value is written
        // again, so cases state the written form: a hexadecimal 10 comes out as 16.
        return lua
            .eval ("local ok, value, message = pcall (serialize.stringToObject, input)\n"
                   "if not ok then return 'raised: ' .. tostring (value) end\n"
                   "if value == nil and message ~= nil then return 'nil, ' .. message end\n"
                   "return serialize.objectToString (value)")
            .as<std::string>();
    }

    // Declared before lua so that it is destroyed after the state that was initialised with its
    // source.
    test::ProjectModules modules;
    test::LuaTestState lua;
};

struct ReadCase
{
    std::string text;
    std::string result;
};

class ObjectSerializeRoundTrips : public ObjectSerialize, public ::testing::WithParamInterface<const char*>
{
};

TEST_P (ObjectSerializeRoundTrips, AValueReadsBackAsItWasWritten)
{
    const std::string expression = GetParam();
    const auto roundTrip =
        lua.eval ("local value = " + expression
                  + "\n"
                    "local text = serialize.objectToString (value)\n"
                    "local back, message = serialize.stringToObject (text)\n"
                    "if not same (value, back) then return text .. ' read back wrong: ' .. tostring (message) end\n"
                    "return serialize.objectToString (back) == text and 'same' or 'text differs'");
    EXPECT_EQ (roundTrip.as<std::string>(), "same") << expression;
}

// Plain formatting would lose several of these. 3.0 must stay a float. The digits of
// math.mininteger overflow an integer before the minus applies, so writing them out would read
// back as a float. The nul before the digit 9 needs all three digits, since \09 reads as a tab.
// {1, nil, 3} must keep its hole.
INSTANTIATE_TEST_SUITE_P (
    Values, ObjectSerializeRoundTrips,
    ::testing::Values ("nil", "true", "false", "0", "-7", "3.0", "-0.5", "0.1", "1e300", "5e-324", "math.huge",
                       "-math.huge", "0/0", "math.mininteger", "math.maxinteger", "'plain'", "''",
                       "'quote \" apostrophe \\' backslash \\\\ newline \\n return \\r tab \\t nul \\0 digit \\0009'",
                       "'bytes \\200\\255\\1\\127 and UTF-8 \\u{20AC}'", "{}", "{1, 2, 3}", "{x = 1, y = {z = 'deep'}}",
                       "{[10] = 'sparse', [-1] = 'negative', [0] = 'zero', [1.5] = 'fraction'}",
                       "{['end'] = 'keyword', ['with space'] = 1, ['1x'] = 2, _ok = 3}",
                       "{[true] = 'yes', [false] = 'no'}", "{1, nil, 3}", "{{{}}, {a = {1.0, 2}}}"));

TEST_F (ObjectSerialize, TheTextIsAStableConstructor)
{
    // List items come first, then bracketed keys, then names in alphabetical order. The writer
    // needs an order of its own because pairs promises none.
    EXPECT_EQ (text ("{3, 1, b = 2, a = 'x', [true] = 0, [5] = 5.0}"),
               "{3, 1, [true] = 0, [5] = 5.0, a = \"x\", b = 2}");
    EXPECT_EQ (text ("{['end'] = 1}"), "{[\"end\"] = 1}");
    EXPECT_EQ (text ("0.1"), "0.1");
    EXPECT_EQ (text ("{math.huge, -math.huge}"), "{math.huge, -math.huge}");
}

TEST_F (ObjectSerialize, ValuesWithoutATextFormAreErrors)
{
    for (const auto* expression :
         { "print", "coroutine.create (print)", "(function () local t = {} t.t = t return t end) ()", "{[{}] = 1}" })
        EXPECT_THROW (text (expression), lua::Error) << expression;
}

TEST_F (ObjectSerialize, ReadingAcceptsWhatPeopleWriteByHand)
{
    // The [==[ level lets the inner ]] pass as plain text. \z skips the newline and spaces after
    // it, so z is 'ab', and a long string drops its first newline. The call is not the last
    // argument of same, so Lua keeps just its first result and a message can't shift the expected
    // table.
    EXPECT_TRUE (
        lua.eval ("return same (serialize.stringToObject ([==[\n"
                  "  -- a comment\n"
                  "  { name = 'single quotes'; list = { 1, 2, }, --[[ block ]] long = [[\n"
                  "line]], [ \"key\" ] = 0x10, e = 1e-2, z = \"a\\z\n"
                  "      b\" }\n"
                  "]==]), { name = 'single quotes', list = {1, 2}, long = 'line', key = 16, e = 0.01, z = 'ab' })")
            .as<bool>());
}

TEST_F (ObjectSerialize, MalformedTextGivesNilAndAMessage)
{
    for (const auto* malformed : { "", "{1, 2", "'unterminated", "{a = }", "{[nil] = 1}", "{a = 1} {}", "1 2", "--",
                                   "{1 2}", "0x", "1.2.3", "'\\q'", "\"line\nbreak\"" })
        EXPECT_NE (readFailure (malformed), "read") << malformed;
    // Positions count from 1 and the text has five characters, so 6 is just past its end.
    EXPECT_EQ (readFailure ("{1, 2"), "'}' expected at position 6");
}

TEST_F (ObjectSerialize, ReadingNeverRunsTheText)
{
    // Every way the text could reach the compiler is watched.
    lua.eval ("ran = {}\n"
              "for _, name in ipairs { 'load', 'loadstring', 'dofile', 'loadfile', 'require', 'requireUncached' } do\n"
              "  local original = _G[name]\n"
              "  _G[name] = function (...) ran[#ran + 1] = name if original then return original (...) end end\n"
              "end");
    // Operators, calls and plain names are refused, not evaluated, even in -(-1) and 'x' .. 'y'.
    // The wrappers above went in after the fixture had required the module, so that call is not in
    // the count.
    for (const auto* code :
         { "pwned = true", "os.exit (1)", "{a = print ('x')}", "(function () pwned = true end) ()",
           "{[(function () pwned = true end) ()] = 1}", "{a = 1} pwned = true", "{a = 'x' .. 'y'}", "{a = -(-1)}",
           "{a = load ('pwned = true') ()}", "return {pwned = true}", "{a = pwned}", "{a = math.floor (1.5)}" })
        EXPECT_NE (readFailure (code), "read") << code;
    EXPECT_EQ (lua.eval ("return #ran").as<int>(), 0);
    EXPECT_EQ (lua.global ("pwned").type(), lua::Type::nil);
}

TEST_F (ObjectSerialize, DeepNestingIsRefusedBothWays)
{
    const std::string deep = std::string (100'000, '{') + std::string (100'000, '}');
    EXPECT_NE (readFailure (deep), "read");
    EXPECT_THROW (lua.eval ("local t = {} for i = 1, 1000 do t = {t} end return serialize.objectToString (t)"),
                  lua::Error);
    // Ordinary depth must still work: the reading limit lies somewhere between 150 levels and
    // 100000.
    EXPECT_EQ (readFailure (std::string (150, '{') + std::string (150, '}')), "read");
}

// Escape errors give the position, from 1, of the character after the backslash: in "\q" the quote
// is 1, the backslash 2 and q 3. A decimal escape takes at most three digits, so \0659 is A
// followed by 9. The expected "\xFF" stands apart from "A9" because a C++ hex escape takes in
// every hex digit that follows.
TEST_F (ObjectSerialize, EscapesReadAsLuaReadsThemOrGiveNilAndAMessage)
{
    // UTF-8 escapes reach 2^31 - 1 in up to six bytes, as utf8.char writes them.
    const ReadCase cases[] = {
        { R"("\u{41}\u{0000000000000042}")", R"("AB")" },
        { R"("\u{7FF}\u{800}")", "\"\xDF\xBF\xE0\xA0\x80\"" },
        { R"("\u{10FFFF}")", "\"\xF4\x8F\xBF\xBF\"" },
        { R"("\u{200000}")", "\"\xF8\x88\x80\x80\x80\"" },
        { R"("\u{3FFFFFF}")", "\"\xFB\xBF\xBF\xBF\xBF\"" },
        { R"("\u{4000000}")", "\"\xFC\x84\x80\x80\x80\x80\"" },
        { R"("\u{7FFFFFFF}")", "\"\xFD\xBF\xBF\xBF\xBF\xBF\"" },
        { R"({["\u{200000}"] = 1})", "{[\"\xF8\x88\x80\x80\x80\"] = 1}" },
        { R"("\u{80000000}")", "nil, UTF-8 value too large at position 3" },
        { R"("\u{10000000000000041}")", "nil, UTF-8 value too large at position 3" },
        { R"("\u{}")", "nil, bad UTF-8 escape at position 3" },
        { R"("\u41")", "nil, bad UTF-8 escape at position 3" },
        { R"("\u{41")", "nil, bad UTF-8 escape at position 3" },
        { R"("\x41\x4")", "nil, hexadecimal digits expected at position 7" },
        { R"("\255\0659")", "\"\xFF"
                            "A9\"" },
        { R"("\256")", "nil, decimal escape too large at position 3" },
        { R"("\q")", "nil, invalid escape sequence at position 3" },
        { R"("ends in \)", "nil, invalid escape sequence at position 11" },
        { R"("\z)", "nil, unfinished string at position 4" },
        { "[==[ends ]=]", "nil, unfinished long string at position 1" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (read (c.text), c.result) << c.text;
}

// Lua accepts a table as a key but not nil or NaN; the reader refuses all three with one message.
// find counts from 0 and positions from 1, so in "{[{}] = 1}" the bracket at index 4 is reported
// as 5.
TEST_F (ObjectSerialize, TableKeysWithoutATextFormAreRefused)
{
    // Such a key would give a value that objectToString cannot write back.
    for (const auto* text : { "{[{}] = 1}", "{[{1}] = 2}", "{[(0/0)] = 3}", "{[nil] = 4}" })
        EXPECT_EQ (read (text), "nil, table index is nil, NaN or a table at position "
                                    + std::to_string (std::string_view (text).find (']') + 1))
            << text;
}

TEST_F (ObjectSerialize, LongNumbersReadInOnePass)
{
    // Each of these took minutes while the number pattern backtracked.
    const std::string digits (200'000, '1');
    const std::string zeros (200'000, '0');
    // Digits alone overflow to infinity, yet the exponent has to count before that happens: 1 with
    // 200000 zeros and e-200000 is 1.0. Leading zeros don't turn an integer into a float, while a
    // hexadecimal number with p is one, hence 16.0.
    const ReadCase cases[] = {
        { digits, "math.huge" },
        { "-" + digits, "-math.huge" },
        { zeros + "1", "1" },
        { "1" + zeros + "e-200000", "1.0" },
        { "0." + zeros + "1e200001", "1.0" },
        { "{" + digits + "}", "{math.huge}" },
        { digits + "x", "nil, malformed number at position 1" },
        { "0x" + zeros + "10", "16" },
        { "0x" + zeros + "1p4", "16.0" },
    };
    // Cut short, since the whole text would put some 200000 characters into a failure message.
    for (const auto& c : cases)
        EXPECT_EQ (read (c.text), c.result) << c.text.substr (0, 20);
}
} // namespace
