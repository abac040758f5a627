/*
 * Runs small Lua scripts in a realtime Lua state that takes its memory from a bounded, metered
 * block, and checks its log output, its libraries and its use of memory. Printed lines wait in the
 * state's logger until a flush, so the tests look at the capture before and after flushing. The
 * fixture builds the capture, the module finder and the memory ahead of the state that uses them.
 * Two tests build the state by hand, to watch the meter when construction fails and when the state
 * closes.
 */
#include "scripting/lua_realtime.h"

#include "tests/scripting/bounded_memory.h"
#include "tests/support/log_capture.h"
#include "tests/support/realtime_calls.h"
#include "tests/support/scripting/lua_test_state.h"
#include "tests/support/scripting/project_modules.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvin
{
namespace
{
    // 1048576 bytes: room for the 10000-entry table and the 2000 records below, yet little enough
    // that a loop up to 1e9 uses it up.
    constexpr std::size_t stateMemory = 1 << 20;
} // namespace

class LuaRealtimeTest : public testing::Test
{
protected:
    lua::Object eval (const std::string& code) const { return test::evalLua (realtime.getState(), code); }

    // Hands the waiting lines to the capture and returns them as level and text pairs, so one
    // comparison checks both. It leaves the capture filled, so a test that wants only its own
    // lines clears it first.
    std::vector<std::pair<spdlog::level::level_enum, std::string>> flushedLines()
    {
        realtime.getLogger().flush();
        std::vector<std::pair<spdlog::level::level_enum, std::string>> result;
        for (const auto& line : capture.lines())
            result.emplace_back (line.level, line.text);
        return result;
    }

    // Members are destroyed in reverse order, so the state, declared last, closes while its meter,
    // finder and capture still exist.
    test::LuaLogCapture capture;
    test::ProjectModules modules;
    test::BoundedMemory memory { stateMemory };
    LuaRealtime realtime { memory.meter, modules.finder };
};

TEST_F (LuaRealtimeTest, PrintAndWarnGoThroughTheRing)
{
    struct Case
    {
        const char* code;
        spdlog::level::level_enum level;
        const char* text;
    };
    const Case cases[] = {
        { "__tolvin_print (42)", spdlog::level::info, "42" },
        { "__tolvin_print (1.5)", spdlog::level::info, "1.5" },
        { "__tolvin_warn ('careful')", spdlog::level::warn, "careful" },
        { "print ('a', 1, nil)", spdlog::level::info, "a\t1\tnil" },
        { "warn ('w')", spdlog::level::warn, "w" },
        // Neither a string nor a number: written as tostring writes it, never an error.
        { "__tolvin_print (true)", spdlog::level::info, "true" },
        { "__tolvin_print ()", spdlog::level::info, "nil" },
    };
    for (const auto& c : cases)
    {
        // Lines of the case before would otherwise count as logged before the flush.
        capture.clear();
        eval (c.code);
        EXPECT_TRUE (capture.lines().empty()) << c.code << ": logged before the flush";
        EXPECT_EQ (flushedLines(),
                   (std::vector<std::pair<spdlog::level::level_enum, std::string>> { { c.level, c.text } }))
            << c.code;
    }
}

TEST_F (LuaRealtimeTest, PrintFunctionsLeaveTheStackEmpty)
{
    // select ('#', ...) counts the values a call returns, so the sum is 0 only if both functions
    // return nothing at all, not even a nil.
    EXPECT_EQ (eval ("return select ('#', __tolvin_print ('x')) + select ('#', __tolvin_warn ('y'))").as<int>(), 0);
}

TEST_F (LuaRealtimeTest, TheCollectorIsGenerational)
{
    // Setting a mode returns the one that was in force before, which is the answer wanted here.
    // The call also switches this state to incremental; the other tests don't notice, since each
    // has a fixture of its own.
    EXPECT_EQ (eval ("return collectgarbage ('incremental')").as<std::string>(), "generational");
}

TEST_F (LuaRealtimeTest, NativeCodeFilesAndDebugStayOutOfReach)
{
    for (const char* name : { "debug", "os", "io", "utf8", "dofile", "loadfile" })
        EXPECT_TRUE (eval (std::string ("return ") + name + " == nil").isTruthy()) << name;
    // Lua's own require asks the functions in package.searchers, so with that list empty a module
    // has to come another way.
    EXPECT_TRUE (eval ("return package.loadlib == nil and #package.searchers == 0").isTruthy());
}

TEST_F (LuaRealtimeTest, RequireReadsModulesThroughTheFinder)
{
    // Comparing with the global shows that the module hands out the very same function, not a
    // second one that behaves alike.
    EXPECT_TRUE (eval ("return require ('tolvin.print').print == print").isTruthy());
    EXPECT_THROW (eval ("require ('no.such.module')"), lua::Error);
}

TEST_F (LuaRealtimeTest, EveryAllocationComesFromTheMemoryResource)
{
    const auto before = memory.meter.bytesInUse();
    EXPECT_GT (before, 0u);
    eval ("big = {} for i = 1, 10000 do big[i] = i end");
    const auto withTable = memory.meter.bytesInUse();
    // With eight-byte integers the table must add more than 80000 bytes. This is a lower bound, as
    // growth of the array and type tags come on top.
    EXPECT_GT (withTable, before + 10000 * sizeof (lua_Integer));
    eval ("big = nil collectgarbage ()");
    // Without an argument, collectgarbage runs a full cycle, so the table that just became
    // unreachable is gone when the meter is read.
    EXPECT_LT (memory.meter.bytesInUse(), withTable - 10000 * sizeof (lua_Integer));
}

TEST_F (LuaRealtimeTest, RunningScriptsTouchesNoHeap)
{
    lua_State* L = realtime.getState();
    const char* script = R"lua(
        local t = {}
        for i = 1, 2000 do t[i] = { name = "item" .. i, value = i * 0.5 } end
        local f = function (x) return x .. "!" end
        print (f (t[2000].name), #t)
        t = nil
        collectgarbage ()
    )lua";
    // Compiling happens before the counter exists, so only the run is measured. The compiled chunk
    // stays on the stack, where lua_pcall takes it from.
    ASSERT_EQ (luaL_loadstring (L, script), LUA_OK);
    test::ScopedRealtimeCallCounter counter;
    const int status = lua_pcall (L, 0, 0, 0);
    // Read before the flush and the comparison below, which build strings and vectors on the heap.
    EXPECT_EQ (counter.getAllocationCount(), 0u);
    ASSERT_EQ (status, LUA_OK);
    EXPECT_EQ (flushedLines(), (std::vector<std::pair<spdlog::level::level_enum, std::string>> {
                                   { spdlog::level::info, "item2000!\t2000" } }));
}

TEST_F (LuaRealtimeTest, RunningOutOfMemoryIsLuasMemoryErrorAndTheStateLivesOn)
{
    // Each turn needs a new string and a slot to keep it in, so the memory ends long before the
    // loop does. pcall turns the error into a plain message, which the script returns.
    const auto result = eval (R"lua(
        local ok, message = pcall (function ()
            local t = {}
            for i = 1, 1e9 do t[i] = "filler" .. i end
        end)
        return ok and "the loop ended" or message
    )lua");
    EXPECT_EQ (result.as<std::string>(), "not enough memory");

    // The memory comes back with the collection, and the state still runs scripts.
    eval ("collectgarbage ()");
    // Half the budget is 524288 bytes. The big table was local to the failed function, so nothing
    // holds it any more.
    EXPECT_LT (memory.meter.bytesInUse(), stateMemory / 2);
    EXPECT_EQ (eval ("local t = {} for i = 1, 100 do t[i] = i end return #t").as<int>(), 100);
}

TEST (LuaRealtimeConstructionTest, AResourceTooSmallForTheStateFailsTheConstruction)
{
    test::ProjectModules modules;
    // The larger budget can let the construction get further before it runs out, so the clean-up
    // is tried from more than one point.
    for (const std::size_t bytes : { std::size_t { 4096 }, std::size_t { 16384 } })
    {
        test::BoundedMemory memory { bytes };
        EXPECT_ANY_THROW (LuaRealtime (memory.meter, modules.finder)) << bytes;
        EXPECT_EQ (memory.meter.bytesInUse(), 0u) << bytes << ": a failed construction gives everything back";
    }
}

TEST (LuaRealtimeConstructionTest, ClosingTheStateGivesBackEveryByte)
{
    test::ProjectModules modules;
    test::BoundedMemory memory { stateMemory };
    {
        // The inner block closes the state while the memory and its meter live on to be read. The
        // table is still held by a global then, so closing the state, not an earlier collection,
        // has to free it.
        LuaRealtime realtime { memory.meter, modules.finder };
        test::evalLua (realtime.getState(), "keep = {} for i = 1, 1000 do keep[i] = tostring (i) end");
    }
    EXPECT_EQ (memory.meter.bytesInUse(), 0u);
}
} // namespace tolvin
