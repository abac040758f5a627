/*
 * Checks the Lua environment that scripts run in: which libraries are there, how load is
 * restricted to text, how print and warn reach the log, and how require finds modules. The modules
 * come from an in-memory source that counts reads, so the tests can tell a cached module from one
 * read again. Code goes through run under the chunk name main, which shows up in the error
 * positions.
 */
#include "foundation/logging.h"
#include "scripting/lua_code.h"
#include "tests/scripting/memory_module_source.h"
#include "tests/support/log_capture.h"
#include "tests/support/scripting/lua_test_state.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvin;
using tolvin::test::LuaLogCapture;
using tolvin::test::MemoryModuleSource;

// The compiled form of "return 'binary'", as string.dump would give it.
std::string binaryChunk()
{
    lua::State state;
    std::string bytes;
    luaL_loadstring (state, "return 'binary'");
    lua_dump (
        state,
        [] (lua_State*, const void* data, std::size_t size, void* out)
        {
            // lua_dump hands over the chunk in pieces, so each is appended; returning 0 tells it
            // to go on.
            static_cast<std::string*> (out)->append (static_cast<const char*> (data), size);
            return 0;
        },
        &bytes, 0);
    return bytes;
}

// The native functions are called as plain statements, not as tail calls, so the wrapper keeps its
// own frame between the script and the native code.
constexpr const char* printModule = "function warn (text) __tolvin_warn (text) end\n"
                                    "function print (text) __tolvin_print (text) end";

// A project state as the runtime prepares it, over modules held in memory.
class LuaCodeTest : public ::testing::Test
{
protected:
    LuaCodeTest()
    {
        modules.files = { { "tolvin/print.lua", printModule }, { "tolvin/app.lua", "return { name = 'app' }" } };
    }

    // Kept out of the constructor so that a test can add, deny or break modules first.
    void initialise()
    {
        LuaCode::registerPrint (lua.state);
        LuaCode::initialiseState (lua.state, modules);
    }

    // Runs code as the chunk "main" and gives its first result, or the error's message.
    std::string run (const std::string& code)
    {
        lua_State* L = lua.state;
        if (luaL_loadbuffer (L, code.data(), code.size(), "main") != LUA_OK)
            return lua_tostring (L, -1);
        // The chunk is not called by pcall directly: this small C function goes below it on the
        // stack and receives it as its one argument. lua_call asks for exactly one result, so a
        // chunk that returns nothing gives nil and further values are lost.
        lua_pushcfunction (L,
                           [] (lua_State* S)
                           {
                               lua_call (S, 0, 1);
                               return 1;
                           });
        lua_insert (L, -2);
        const auto status = lua_pcall (L, 1, 1, 0);
        // Copied into a std::string before lua_settop clears the stack, after which Lua may free
        // the text.
        std::string result = luaL_tolstring (L, -1, nullptr);
        lua_settop (L, 0);
        return status == LUA_OK ? result : "error: " + result;
    }

    MemoryModuleSource modules;
    test::LuaTestState lua;
    LuaLogCapture log;
};

TEST_F (LuaCodeTest, OpensTheLibrariesAndNothingThatLoadsNativeCode)
{
    lua::State state;
    LuaCode::openLibraries (state);
    const auto globals = state->globals();
    for (const auto* present : { "string", "math", "table", "package", "coroutine", "pcall", "load" })
        EXPECT_NE (globals.get (present).type(), lua::Type::nil) << present;
    for (const auto* absent : { "os", "io", "utf8", "debug" })
        EXPECT_EQ (globals.get (absent).type(), lua::Type::nil) << absent;

    const auto package = lua::Table (globals.get ("package"));
    EXPECT_EQ (package.get ("loadlib").type(), lua::Type::nil);
    EXPECT_EQ (package.get ("cpath").type(), lua::Type::nil);
    // With no searchers left, the stock require would have no way to reach files or native
    // libraries.
    EXPECT_TRUE (lua::Table (package.get ("searchers")).pairs().empty());
}

TEST_F (LuaCodeTest, ScriptsLoadNoBinaryChunkAndReachNoFile)
{
    test::LuaTestState state;
    state.state->globals().rawSet ("chunk", binaryChunk());
    state.eval ("function outcome (chunk, message) return type (chunk) .. ' ' .. tostring (message) end");
    // The mode stays 't' whatever the script asks for: a binary chunk is refused even with 'b',
    // and a text chunk loads although 'b' would exclude it. The reader function below gives the
    // chunk once and then nil, which ends the input, so that form of load is covered too. On
    // refusal load returns nil and the message, which outcome joins.
    constexpr const char* refused = "nil attempt to load a binary chunk (mode is 't')";
    const struct
    {
        const char* code;
        const char* result;
    } cases[] = {
        { "return outcome (load (chunk, 'bin', 'b'))", refused },
        { "return outcome (load (chunk, 'bin', 'bt'))", refused },
        { "return outcome (load (chunk, 'bin', nil, {}))", refused },
        { "return outcome (load (chunk))", refused },
        { "local c = chunk return outcome (load (function () local r = c c = nil return r end, 'bin', 'b'))", refused },
        { "return load ('return 1 + 1', 'text', 'b') ()", "2" },
        { "x = 'global' return load ('return x') ()", "global" },
        { "return load ('return x', 'text', 'bt', {x = 'own'}) ()", "own" },
        { "return select (2, pcall (load, {}))", "bad argument #1 to 'load' (function expected, got table)" },
        { "return type (dofile)", "nil" },
        { "return type (loadfile)", "nil" },
        { "return type (package.searchpath)", "nil" },
        { "return type (string.dump)", "nil" },
    };
    for (const auto& c : cases)
    {
        std::string result;
        try
        {
            result = state.eval (c.code).as<std::string>();
        }
        catch (const lua::Error& error)
        {
            result = error.what();
        }
        EXPECT_EQ (result, c.result) << c.code;
    }
}

TEST_F (LuaCodeTest, InitialisationLoadsPrintAndApp)
{
    initialise();
    EXPECT_EQ (modules.readsOf ("tolvin/print.lua"), 1);
    EXPECT_EQ (modules.readsOf ("tolvin/app.lua"), 1);
    EXPECT_EQ (run ("return require ('tolvin.app').name"), "app");
    // Still one read: the require above was served from what initialisation had loaded.
    EXPECT_EQ (modules.readsOf ("tolvin/app.lua"), 1);
    // The random generator is seeded: two fresh states give different sequences.
    EXPECT_NE (run ("return math.random (1 << 40)"),
               (test::LuaTestState().eval ("math.randomseed (0) return math.random (1 << 40)").as<std::string>()));

    test::LuaTestState other;
    modules.files.erase ("tolvin/app.lua");
    LuaCode::registerPrint (other.state);
    EXPECT_THROW (LuaCode::initialiseState (other.state, modules), lua::Error);
}

TEST_F (LuaCodeTest, PrintAndWarnLogWithTheScriptPosition)
{
    initialise();
    log.clear();
    run ("local function caller ()\n print ('hello')\n warn (42)\nend\ncaller ()");
    ASSERT_EQ (log.lines().size(), 2u);
    EXPECT_EQ (log.lines()[0].level, logInfo);
    EXPECT_EQ (log.lines()[0].text, "hello");
    EXPECT_EQ (log.lines()[0].sourceFile, "[string \"main\"]");
    EXPECT_EQ (log.lines()[0].sourceLine, 2);
    EXPECT_EQ (log.lines()[0].sourceFunction, "caller");
    EXPECT_EQ (log.lines()[1].level, logWarn);
    EXPECT_EQ (log.lines()[1].text, "42");
    EXPECT_EQ (log.lines()[1].sourceLine, 3);
}

TEST_F (LuaCodeTest, RequireFindsModulesByTheirSlashForm)
{
    // count goes up each time the module's code runs and is its second result, so it shows whether
    // a call ran it again.
    modules.files["a/b.lua"] = "count = (count or 0) + 1 return 'ab', count";
    modules.files["c/init.lua"] = "return 'c'";
    modules.files["nothing.lua"] = "";
    initialise();
    log.clear();

    // The cases build on one another. The first loads a/b.lua and the other spellings find it in
    // the cache, so the count stays 1; a slash or backslash still warns. requireUncached runs the
    // module again, giving 2 and 3, but leaves the cached results alone, so the last require gives
    // 1.
    const struct
    {
        const char* code;
        const char* result;
        bool warns;
    } cases[] = {
        { "return require ('a.b')", "ab", false },
        { "return require ('a/b')", "ab", true },
        { "return require ('a\\\\b')", "ab", true },
        { "return select (2, require ('a.b.lua'))", "1", false },
        { "return require ('c')", "c", false },
        { "return select ('#', require ('nothing'))", "0", false },
        { "return select (2, requireUncached ('a.b'))", "2", false },
        { "return select (2, requireUncached ('a.b'))", "3", false },
        { "return select (2, require ('a.b'))", "1", false },
    };
    for (const auto& c : cases)
    {
        log.clear();
        EXPECT_EQ (run (c.code), c.result) << c.code;
        EXPECT_EQ (! log.lines().empty(), c.warns) << c.code;
    }
    // One read for the first require and one for each requireUncached. For 'c', c.lua is tried and
    // counted though it does not exist, before c/init.lua.
    EXPECT_EQ (modules.readsOf ("a/b.lua"), 3);
    EXPECT_EQ (modules.readsOf ("c.lua"), 1);
    EXPECT_EQ (modules.readsOf ("c/init.lua"), 1);

    log.clear();
    run ("require ('x/y')");
    ASSERT_FALSE (log.lines().empty());
    EXPECT_EQ (log.lines()[0].text,
               "Path used in 'require' will not work on all platforms. Replace slashes with dots ('.'): 'x/y'");
}

TEST_F (LuaCodeTest, MissingAndBrokenModulesRaiseErrorsAtTheCallersLine)
{
    modules.files["broken.lua"] = "return {";
    // locked.lua does not exist while locked/init.lua may not be read; the error gives the second
    // reason.
    modules.denied["locked/init.lua"] = true;
    modules.files["binary.lua"] = binaryChunk();
    initialise();

    EXPECT_EQ (run ("\nrequire ('missing')"),
               "error: [string \"main\"]:2: Can't find Lua module: 'missing':\nNo such file or directory");
    EXPECT_EQ (run ("\n\nrequireUncached ('locked')"),
               "error: [string \"main\"]:3: Can't find Lua module: 'locked':\nPermission denied");
    EXPECT_EQ (run ("require ('broken')"), "error: [string \"main\"]:1: Can't load Lua module: 'broken':\n"
                                           "[string \"broken.lua\"]:1: unexpected symbol near <eof>");
    EXPECT_EQ (run ("require ('binary')"), "error: [string \"main\"]:1: Can't load Lua module: 'binary':\n"
                                           "attempt to load a binary chunk (mode is 't')");
}

TEST_F (LuaCodeTest, LoadFileGivesTheTextOrTheReason)
{
    modules.files["m.lua"] = "text";
    initialise();
    // No error is raised here: a failure comes back as nil and a reason, and success leaves the
    // second value nil.
    EXPECT_EQ (run ("local t, e = __tolvinLoadFile ('m.lua') return t .. tostring (e)"), "textnil");
    EXPECT_EQ (run ("local t, e = __tolvinLoadFile ('n.lua') return tostring (t) .. e"),
               "nilNo such file or directory");
}
} // namespace
