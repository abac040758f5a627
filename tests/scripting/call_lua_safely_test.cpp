/*
 * Calls Lua functions and snippets from C++ and checks what comes back, what is logged and which
 * exceptions get through. Script errors end as one formatted line in the "lua" log and an empty
 * result, while out-of-memory errors of native code are thrown on to the caller. The tests watch
 * the Lua stack, which has to be as high after a call as before it. The last tests cover the quit
 * that a reported error posts when the switch is set, in child processes because it ends the
 * message loop.
 */
#include "foundation/logging.h"
#include "scripting/call_lua_safely.h"
#include "scripting/lua_error_report.h"
#include "scripting/lua_function.h"
#include "scripting/lua_snippet.h"
#include "scripting/lua_user_type.h"
#include "scripting/quit_on_error.h"
#include "tests/support/log_capture.h"
#include "tests/support/quit_loop.h"
#include "tests/support/scripting/lua_test_state.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

namespace
{
using namespace tolvin;
using tolvin::test::exitWhenTheLoopQuits;
using tolvin::test::LuaLogCapture;
using tolvin::test::LuaTestState;

class CallLuaSafely : public ::testing::Test
{
protected:
    // A function returning the values that the Lua expression list gives.
    lua::Object returning (const std::string& values) const
    {
        // The chunk is run once to get the inner function, which is not called yet: "3" becomes
        // return function () return 3 end.
        return lua.eval ("return function () return " + values + " end");
    }

    LuaTestState lua;
    LuaLogCapture log;
};

TEST_F (CallLuaSafely, ChecksTheFirstResultStrictly)
{
    // The height before the loop is the reference: calls that succeed, and those whose result has
    // the wrong type, must leave nothing on the stack.
    const auto top = lua_gettop (lua.state);
    // Each column is one result type, true where the call yields a value. Nothing is converted:
    // 3.0 is no integer, '3' is no number and 3 is no text. As a boolean, nil or no result counts
    // as false. Only the first result is looked at, so "false, 1" is a boolean.
    const struct
    {
        const char* values;
        bool nothing, integer, text, boolean, table;
    } cases[] = {
        // values            nothing integer text   boolean table
        { "", true, false, false, true, false },
        { "nil", true, false, false, true, false },
        { "3", false, true, false, false, false },
        { "3.0", false, false, false, false, false },
        { "'3'", false, false, true, false, false },
        { "true", false, false, false, true, false },
        { "false, 1", false, false, false, true, false },
        { "{}", false, false, false, false, true },
        { "io or setmetatable ({}, {})", false, false, false, false, true },
    };

    for (const auto& c : cases)
    {
        const auto function = returning (c.values);
        EXPECT_EQ (callLuaSafely (function).has_value(), c.nothing) << c.values;
        EXPECT_EQ (callLuaSafely<int> (function).has_value(), c.integer) << c.values;
        EXPECT_EQ (callLuaSafely<juce::String> (function).has_value(), c.text) << c.values;
        EXPECT_EQ (callLuaSafely<bool> (function).has_value(), c.boolean) << c.values;
        EXPECT_EQ (callLuaSafely<lua::Table> (function).has_value(), c.table) << c.values;
        EXPECT_EQ (lua_gettop (lua.state), top) << c.values;
    }

    EXPECT_EQ (callLuaSafely<int> (returning ("7")), 7);
    EXPECT_EQ (callLuaSafely<juce::String> (returning ("'x'")), juce::String ("x"));
    EXPECT_EQ (callLuaSafely<bool> (returning ("nil")), false);
    EXPECT_EQ (callLuaSafely<bool> (returning ("true")), true);
    // A result of the wrong type gives an empty optional without a log line; it is not treated as
    // an error.
    EXPECT_TRUE (log.lines().empty());
}

TEST_F (CallLuaSafely, PassesTheArguments)
{
    const auto function = lua.eval ("return function (o, name, i) return o.x .. name .. i end");
    const auto object = lua.eval ("return { x = 'a' }");
    EXPECT_EQ (callLuaSafely<std::string> (function, object, "b", 3), std::string ("ab3"));
}

TEST_F (CallLuaSafely, IgnoresValuesThatAreNotFunctions)
{
    // A table with a __call metamethod is callable in Lua, but it is ignored here like any other
    // value that is not a function.
    for (const auto* value : { "nil", "1", "{}", "setmetatable ({}, { __call = function () end })" })
        EXPECT_FALSE (callLuaSafely (lua.eval (std::string ("return ") + value)).has_value()) << value;
    EXPECT_FALSE (callLuaSafely (lua::Object()).has_value());
    EXPECT_TRUE (log.lines().empty());
}

TEST_F (CallLuaSafely, LogsLuaErrorsFormattedAndReturnsNothing)
{
    const auto top = lua_gettop (lua.state);
    lua_State* L = lua.state;
    const std::string code = "return function () local t = {} t.x.y = 1 end";
    // The leading '=' makes Lua take the rest as the chunk's name as it stands, so the messages
    // say callback rather than quoting the source.
    ASSERT_EQ (luaL_loadbuffer (L, code.data(), code.size(), "=callback"), LUA_OK);
    // Pops the compiled chunk and runs it; its result is the function under test.
    const auto function = lua::call (lua::Object::pop (L));

    EXPECT_FALSE (callLuaSafely (function).has_value());
    ASSERT_EQ (log.lines().size(), 1u);
    EXPECT_EQ (log.lines()[0].level, logErr);
    EXPECT_EQ (log.lines()[0].text, "callback line:1 attempt to index a nil value (field 'x')\nstack traceback:\n\t"
                                    "callback line:1 in function <callback:1>");
    EXPECT_EQ (lua_gettop (lua.state), top);
}

TEST_F (CallLuaSafely, OnlyNativeOutOfMemoryTextsThrow)
{
    lua.state->globals().set ("allocate", lua::Function { [] { throw std::bad_alloc(); } });
    EXPECT_THROW (callLuaSafely (lua.eval ("return allocate")), std::bad_alloc);
    // A script error with this text throws as well, so it is the text that decides and not where
    // the error came from.
    EXPECT_THROW (callLuaSafely (lua.eval ("return function () error ('bad allocation') end")), std::bad_alloc);
    EXPECT_TRUE (log.lines().empty());

    // Lua's own wording for exhausted memory is treated as an ordinary script error: logged, with
    // an empty result.
    EXPECT_FALSE (callLuaSafely (lua.eval ("return function () error ('not enough memory') end")).has_value());
    EXPECT_EQ (log.lines().size(), 1u);
}

TEST_F (CallLuaSafely, SnippetsAndReportedCallsLetNativeOutOfMemoryThrough)
{
    lua.state->globals().set ("allocate", lua::Function { [] { throw std::bad_alloc(); } });
    EXPECT_THROW (runLuaSnippet (lua.state, "snippet", "allocate()"), std::bad_alloc);
    EXPECT_THROW (runReportingLuaErrors ([] { throw std::bad_alloc(); }), std::bad_alloc);
    EXPECT_TRUE (log.lines().empty());

    // Any other exception is caught and reported, and the call returns false.
    EXPECT_FALSE (runReportingLuaErrors ([] { throw std::runtime_error ("ordinary failure"); }));
    EXPECT_EQ (log.lines().size(), 1u);
}

// An allocator with a budget, so that Lua itself runs out of memory.
void* limitedAllocate (void* budget, void* block, std::size_t oldSize, std::size_t newSize)
{
    auto& left = *static_cast<std::ptrdiff_t*> (budget);
    // For a new block Lua passes a code for the kind of object in oldSize, not a size, so it must
    // not be counted.
    const auto previous = block != nullptr ? static_cast<std::ptrdiff_t> (oldSize) : 0;
    // A new size of 0 means free: the block's bytes go back to the budget, and Lua expects null.
    if (newSize == 0)
    {
        left += previous;
        std::free (block);
        return nullptr;
    }
    // Only the growth is charged: going from 100 to 150 bytes takes 50, and shrinking back returns
    // them because the difference is negative. Null tells Lua that the allocation failed.
    if (static_cast<std::ptrdiff_t> (newSize) - previous > left)
        return nullptr;
    left -= static_cast<std::ptrdiff_t> (newSize) - previous;
    return std::realloc (block, newSize);
}

TEST_F (CallLuaSafely, LogsLuasOwnMemoryErrorLikeAnyOther)
{
    // 1 MiB is enough to open the libraries, but the string of 1 << 24 characters needs 16 MiB, so
    // that allocation has to fail.
    std::ptrdiff_t budget = 1 << 20;
    lua_State* L = lua_newstate (limitedAllocate, &budget);
    lua::applyDefaultSetup (L);
    luaL_openlibs (L);
    {
        // The inner block ends the function's hold on the state before lua_close destroys it.
        ASSERT_EQ (luaL_loadstring (L, "return function () return string.rep ('x', 1 << 24) end"), LUA_OK);
        const auto function = lua::call (lua::Object::pop (L));
        EXPECT_FALSE (callLuaSafely (function).has_value());
    }
    lua_close (L);
    ASSERT_EQ (log.lines().size(), 1u);
    // This error arrives as bare text, without a line number or stack traceback.
    EXPECT_EQ (log.lines()[0].text, "not enough memory");
}

TEST_F (CallLuaSafely, NativeExceptionsWithoutLuaAreLoggedAsUnknown)
{
    struct Unpushable
    {
    };
    // Pushing an unregistered user type fails before Lua runs anything.
    EXPECT_FALSE (callLuaSafely (returning ("1"), Unpushable {}).has_value());
    ASSERT_EQ (log.lines().size(), 1u);
    EXPECT_EQ (log.lines()[0].text, "Unknown non-standard exception thrown from Lua");
}

TEST_F (CallLuaSafely, SnippetsReportTheirFailures)
{
    EXPECT_TRUE (runLuaSnippet (lua.state, "snippet", "x = 1"));
    EXPECT_EQ (lua.global ("x").as<int>(), 1);
    EXPECT_TRUE (log.lines().empty());

    // The error sits on the snippet's second line, and the log has to name that line. The next
    // snippet has an empty name, so its own code stands in for the name in the message.
    EXPECT_FALSE (runLuaSnippet (lua.state, "snippet", "local a = 1\nerror ('boom')"));
    EXPECT_FALSE (runLuaSnippet (lua.state, "", "x = {1 2}"));
    EXPECT_EQ (log.texts(), (std::vector<std::string> {
                                "[runtime] snippet line:2 boom\nstack traceback:\n\tsnippet line:2 in main chunk",
                                "[syntax] x = {1 2} line:1 '}' expected near '2'\nhint:  did you forget a comma "
                                "between table elements?",
                            }));
    EXPECT_EQ (lua_gettop (lua.state), 0);
}

TEST (QuitOnError, WithoutTheSwitchNothingIsPosted)
{
    // Other arguments are set on purpose: the switch has to be found among them, not merely some
    // argument.
    setQuitOnErrorArguments ({ "--verbose" });
    quitIfQuitOnErrorRequested();
    EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());
}

TEST (QuitOnError, AReportedLuaErrorPostsAQuit)
{
    // Runs in a child process, since the posted quit would stop the message loop that later tests
    // pump. The exit code of 0 is reached through that loop's end.
    EXPECT_EXIT (
        {
            LuaTestState lua;
            setQuitOnErrorArguments ({ "--verbose", "--quit-on-error" });
            callLuaSafely (lua.eval ("return function () error ('x') end"));
            exitWhenTheLoopQuits();
        },
        ::testing::ExitedWithCode (0), "");
}

TEST (QuitOnError, AFailedSnippetPostsAQuit)
{
    EXPECT_EXIT (
        {
            LuaTestState lua;
            setQuitOnErrorArguments ({ "--quit-on-error" });
            runLuaSnippet (lua.state, "s", "error ('x')");
            exitWhenTheLoopQuits();
        },
        ::testing::ExitedWithCode (0), "");
}
} // namespace
