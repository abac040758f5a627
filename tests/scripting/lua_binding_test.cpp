/*
 * Checks the C++ binding to Lua from both sides: native functions called by scripts, and Lua
 * values and failures handled in C++. Many of the tests register lambdas as globals of a fresh
 * state, run short expressions against them and compare results, error texts or counts of
 * destroyed objects. Errors cross the border both ways: C++ exceptions become Lua errors that
 * pcall can catch, and Lua errors that reach C++ arrive as lua::Error.
 */
#include "scripting/lua_call.h"
#include "scripting/lua_function.h"
#include "scripting/lua_user_type.h"
#include "tests/support/scripting/lua_test_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace tolvin;
using tolvin::test::LuaTestState;

// The result of a Lua expression as text, or its error text without the position of the calling line.
std::string resultOf (const LuaTestState& lua, const std::string& expression)
{
    // Takes the first value of the expression, or nil if it gives none, and turns it into text.
    // The pattern removes a leading position such as [string "..."]:1: and the outer parentheses
    // drop gsub's second result, the replacement count.
    return lua
        .eval ("local ok, r = pcall (function () local v = " + expression
               + " return v end) return (tostring (r):gsub ('^%[string \"[^\"]*\"%]:%d+: ', ''))")
        .as<std::string>();
}

TEST (LuaBinding, LuaErrorsUnwindNativeFramesAndRunTheirDestructors)
{
    // Only the C++ build of Lua unwinds: with the C build the guard would never be destroyed.
    static int destroyed = 0;
    // A local class cannot use the function's automatic variables, which is why the count is
    // static.
    struct Guard
    {
        ~Guard() { ++destroyed; }
    };

    LuaTestState lua;
    lua.state->globals().set ("f", lua::Function { [] (lua_State* L)
                                                   {
                                                       Guard guard;
                                                       luaL_error (L, "raised from native code");
                                                   } });
    EXPECT_EQ (resultOf (lua, "f ()"), "raised from native code");
    EXPECT_EQ (destroyed, 1);
}

TEST (LuaBinding, NativeExceptionsBecomeLuaErrorsWithTheirText)
{
    // A lua::Error passes on its second argument, without the prefix, so an error that goes
    // through several native layers does not gather prefixes. The thrown 42 has no text to take
    // and gets a fixed one.
    const struct
    {
        std::function<void()> thrower;
        const char* text;
    } cases[] = {
        { [] { throw std::runtime_error ("boom"); }, "boom" },
        { [] { throw std::bad_alloc(); }, "std::bad_alloc" },
        { [] { throw lua::Error ("sol: runtime error: inner", "inner"); }, "inner" },
        { [] { throw 42; }, "caught (...) exception" },
    };

    for (const auto& c : cases)
    {
        LuaTestState lua;
        lua.state->globals().set ("f", lua::Function { [&c] { c.thrower(); } });
        EXPECT_EQ (resultOf (lua, "f ()"), c.text);
    }
}

TEST (LuaBinding, ArgumentsAreCheckedStrictly)
{
    LuaTestState lua;
    lua.state->globals().set ("int", lua::Function { [] (int v) { return v; } });
    lua.state->globals().set ("num", lua::Function { [] (double v) { return v; } });
    lua.state->globals().set ("str", lua::Function { [] (const std::string& v) { return v; } });
    lua.state->globals().set ("flag", lua::Function { [] (bool v) { return v; } });
    lua.state->globals().set ("opt", lua::Function { [] (std::optional<int> v) { return v.value_or (-1); } });
    lua.state->globals().set ("tab", lua::Function { [] (lua::Table t) { return t.get ("x"); } });

    // Conversions that Lua's own argument checks would make are refused: '3' is no number, 5 is no
    // string, and even 3.0 is turned down where an integer is wanted. 2147483648 is 2^31, one more
    // than a 32-bit int holds. A double goes back as a float, hence 2.0.
    const struct
    {
        const char* call;
        const char* result;
    } cases[] = {
        { "int (3)", "3" },
        { "int (3.0)", "bad argument #1 to 'int' (number has no integer representation)" },
        { "int ('3')", "bad argument #1 to 'int' (integer expected, got string)" },
        { "int (2147483648)", "bad argument #1 to 'int' (integer out of range)" },
        { "num (2)", "2.0" },
        { "num ('2')", "bad argument #1 to 'num' (number expected, got string)" },
        { "str ('a')", "a" },
        { "str (5)", "bad argument #1 to 'str' (string expected, got number)" },
        { "flag (false)", "false" },
        { "flag ()", "bad argument #1 to 'flag' (boolean expected, got no value)" },
        { "opt ()", "-1" },
        { "opt (4)", "4" },
        { "opt ('4')", "bad argument #1 to 'opt' (integer expected, got string)" },
        { "tab ({ x = 7 })", "7" },
        { "tab (1)", "bad argument #1 to 'tab' (table expected, got number)" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (resultOf (lua, c.call), c.result) << c.call;
    }
}

TEST (LuaBinding, NativeFunctionsReturnNothingOneValueOrSeveral)
{
    LuaTestState lua;
    int calls = 0;
    lua.state->globals().set ("none", lua::Function { [&calls] { ++calls; } });
    // A tuple is spread over several Lua results, here b first and then the string; the Nil
    // parameter takes the nil that the script passes first.
    lua.state->globals().set ("two", lua::Function { [] (lua::Nil, int b) {
                                  return std::tuple { b, std::string ("x") };
                              } });
    lua.state->globals().set ("maybe",
                              lua::Function { [] (bool b) { return b ? std::optional<int> (1) : std::nullopt; } });

    // select ('#') counts results, so it tells no result from a single nil.
    EXPECT_EQ (lua.eval ("return select ('#', none ())").as<int>(), 0);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (lua.eval ("local a, b = two (nil, 5) return a .. b").as<std::string>(), "5x");
    EXPECT_EQ (lua.eval ("return maybe (false)").type(), lua::Type::nil);
    EXPECT_EQ (lua.eval ("return maybe (true)").as<int>(), 1);
}

TEST (LuaBinding, ClosuresOwnTheirCapturesUntilCollected)
{
    auto shared = std::make_shared<int> (0);
    {
        LuaTestState lua;
        lua.state->globals().set ("bump", lua::Function { [shared] { return ++*shared; } });
        EXPECT_EQ (lua.eval ("bump () return bump ()").as<int>(), 2);
        // One owner is the test's own pointer, the other the copy in the closure, which goes when
        // the closure is collected below.
        EXPECT_EQ (shared.use_count(), 2);
        lua.eval ("bump = nil collectgarbage ()");
        EXPECT_EQ (shared.use_count(), 1);
    }
}

TEST (LuaBinding, ANativeFunctionCalledAfterItsFinalizerRaisesAnError)
{
    std::vector<std::string> seen;
    {
        LuaTestState lua;
        // Finalizers run newest first when the state closes: "record" goes after the
        // object's finalizer, "late" before it.
        lua.state->globals().set ("record", lua::Function { [&seen] (std::string text) { seen.push_back (text); } });
        // Both globals are looked up when the finalizer runs, so late can be defined afterwards.
        // pcall turns the call of the finalized function into false and a message, and select (2,
        // ...) passes the message on.
        lua.eval ("keeper = setmetatable ({}, { __gc = function () record (select (2, pcall (late))) end })");
        lua.state->globals().set ("late", lua::Function { [] { return std::string ("alive"); } });
    }
    EXPECT_EQ (seen, (std::vector<std::string> { "native function called after it was finalized" }));
}

// Counts every destruction, of temporaries and copies too. Declaring the copy constructor rules
// out an implicit move, so a Counter that would be moved is copied instead.
struct Counter
{
    explicit Counter (int start) : value (start) {}
    Counter (const Counter&) = default;
    ~Counter() { ++destroyed; }
    int value;
    static inline int destroyed = 0;
};

TEST (LuaBinding, UserTypesHaveMethodsAndAreDestroyedByTheCollector)
{
    Counter::destroyed = 0;
    {
        LuaTestState lua;
        lua::UserType<Counter> (lua.state, "Counter")
            .method ("add", [] (Counter& c, int n) { c.value += n; })
            .method ("get", [] (const Counter& c) { return c.value; });
        lua.state->globals().set ("make", lua::Function { [] (int start) { return Counter (start); } });

        EXPECT_EQ (lua.eval ("local c = make (2) c:add (5) return c:get ()").as<int>(), 7);
        // Called with a dot, add gets 5 in the place of the object, and the check must catch it
        // before it is used as a Counter.
        EXPECT_EQ (resultOf (lua, "make (1).add (5)"), "bad argument #1 to 'add' (userdata expected, got number)");
        // A script that asks for the metatable gets false and so cannot change the methods through
        // it.
        EXPECT_EQ (lua.eval ("return getmetatable (make (1))").as<bool>(), false);

        const auto object = lua.eval ("return make (9)");
        ASSERT_TRUE (object.is<Counter>());
        EXPECT_EQ (object.as<Counter&>().value, 9);
        EXPECT_FALSE (lua.eval ("return {}").is<Counter>());
    }
    // The temporaries, the pushed copies, and the state's objects at close.
    EXPECT_GE (Counter::destroyed, 4);
}

TEST (LuaBinding, ReferencesKeepValuesAliveAndTablesUseMetamethods)
{
    LuaTestState lua;
    const auto table = lua::Table (lua.eval ("return setmetatable ({}, { __index = function (t, k) return k .. '!' end,"
                                             " __newindex = function (t, k, v) rawset (t, k, v * 2) end })"));
    // No Lua variable holds the table at this point; the C++ reference alone keeps it from being
    // collected.
    lua.eval ("collectgarbage ()");
    EXPECT_EQ (table.get ("a").as<std::string>(), "a!");
    table.set ("n", 4);
    // set went through __newindex, which doubled 4 to 8, while rawSet below stores 4 as it is.
    // Reading "a" stored nothing, so pairs later finds just n and m.
    EXPECT_EQ (table.rawGet ("n").as<int>(), 8);
    table.rawSet ("m", 4);
    EXPECT_EQ (table.get ("m").as<int>(), 4);

    const lua::Object copy = table;
    EXPECT_EQ (lua::Table (copy).rawGet ("n").as<int>(), 8);
    EXPECT_EQ (table.pairs().size(), 2u);

    const auto failing = lua::Table (lua.eval ("return setmetatable ({}, { __index = function () error ('no') end })"));
    EXPECT_THROW (failing.get ("x"), lua::Error);
    // The throw must leave the stack at its old height, or repeated failures would fill it.
    const auto top = lua_gettop (lua.state);
    EXPECT_THROW (lua::Table (lua.eval ("return 5")).get ("x"), lua::Error);
    EXPECT_EQ (lua_gettop (lua.state), top);
}

TEST (LuaBinding, ScriptFailuresThrowTheBindingsErrorTexts)
{
    LuaTestState lua;
    const struct
    {
        const char* code;
        const char* chunk;
        const char* text;
    } cases[] = {
        { "x = = 1", "c", "sol: syntax error: [string \"c\"]:1: unexpected symbol near '='" },
        { "\nerror ('boom')", "c",
          "sol: runtime error: [string \"c\"]:2: boom\nstack traceback:\n\t[C]: in function 'error'\n\t"
          "[string \"c\"]:2: in main chunk" },
        { "error (42)", "c",
          "sol: runtime error: An unknown error has triggered the default error handler\nstack traceback:\n\t"
          "[C]: in function 'error'\n\t[string \"c\"]:1: in main chunk" },
        // A nameless chunk is named after its code.
        { "error ('e', 0)", "",
          "sol: runtime error: e\nstack traceback:\n\t[C]: in function 'error'\n\t"
          "[string \"error ('e', 0)\"]:1: in main chunk" },
    };

    for (const auto& c : cases)
    {
        try
        {
            lua::runScript (lua.state, c.code, c.chunk);
            ADD_FAILURE() << c.code;
        }
        catch (const lua::Error& error)
        {
            EXPECT_EQ (std::string (error.what()), c.text);
        }
    }
    EXPECT_EQ (lua_gettop (lua.state), 0);
}

TEST (LuaBinding, NamelessChunksAreNamedAfterTheirFirst508Bytes)
{
    // 508 bytes pass unchanged; one more is cut back to 508 and marked with three dots. A given
    // name wins over the code.
    const std::string exact (508, 'x');
    EXPECT_EQ (lua::chunkNameFor (exact, ""), exact);
    EXPECT_EQ (lua::chunkNameFor (exact + "y", ""), exact + "...");
    EXPECT_EQ (lua::chunkNameFor (exact, "named"), "named");
}

TEST (LuaBinding, AnErrorOutsideAnyProtectedCallThrows)
{
    LuaTestState lua;
    lua_State* L = lua.state;
    // No pcall encloses the lua_getfield below. Lua would by default abort the process in that
    // case, so the throw is what lets a host carry on.
    lua_pushnil (L);
    try
    {
        lua_getfield (L, -1, "x");
        ADD_FAILURE();
    }
    catch (const lua::Error& error)
    {
        EXPECT_EQ (std::string (error.what()), "lua: error: attempt to index a nil value");
    }
    // The state stays usable.
    EXPECT_EQ (lua.eval ("return 1 + 1").as<int>(), 2);
}

TEST (LuaBinding, AssigningAStateClosesTheOldOneLast)
{
    lua::State state;
    lua_State* old = state.get();
    // The new state is opened before the old one closes, so the two pointers cannot be equal
    // through reuse of memory; old is compared but no longer used.
    state = lua::State();
    EXPECT_NE (state.get(), old);
    EXPECT_EQ (state->globals().get ("x").type(), lua::Type::nil);
}

TEST (LuaBinding, TypeNames)
{
    EXPECT_STREQ (lua::typeName (lua::Type::nil), "nil");
    EXPECT_STREQ (lua::typeName (lua::Type::number), "number");
    EXPECT_STREQ (lua::bindingTypeName (lua::Type::nil), "lua_nil");
    EXPECT_STREQ (lua::bindingTypeName (lua::Type::lightUserdata), "lightuserdata");
    EXPECT_STREQ (lua::bindingTypeName (lua::Type::none), "none");
}
} // namespace
