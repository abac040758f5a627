// Lua table <-> juce::var conversion of one nested table of 1000 records, with
// juce::JSON parsing the same data as a yardstick.
#include "scripting/lua_call.h"
#include "scripting/lua_code.h"
#include "scripting/lua_state.h"
#include "scripting/lua_value_conversion.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int records = 1000;

// { { id = 1, name = "item 1", price = 1.5, tags = { "a", "b" } }, ... }
constexpr const char* makeRecords = R"lua(
local list = {}
for i = 1, 1000 do
    list[i] = { id = i, name = "item " .. i, price = i * 1.5, tags = { "a", "b" } }
end
data = list
)lua";

struct Fixture
{
    Fixture()
    {
        tolvin::LuaCode::openLibraries (state);
        tolvin::lua::runScript (state, makeRecords, "records");
        table = state->globals().get ("data");
        value = tolvin::luaToVar (table);
    }

    tolvin::lua::State state;
    tolvin::lua::Object table;
    juce::var value;
};

void luaToVar (benchmark::State& run)
{
    Fixture fixture;
    for (auto _ : run)
        benchmark::DoNotOptimize (tolvin::luaToVar (fixture.table));
    run.SetItemsProcessed (run.iterations() * records);
}

void varToLua (benchmark::State& run)
{
    Fixture fixture;
    for (auto _ : run)
    {
        benchmark::DoNotOptimize (tolvin::varToLua (fixture.state, &fixture.value));
        lua_gc (fixture.state, LUA_GCSTEP, 0);
    }
    run.SetItemsProcessed (run.iterations() * records);
}

void jsonParse (benchmark::State& run)
{
    juce::String json = "[";
    for (int i = 1; i <= records; ++i)
        json << (i > 1 ? "," : "") << "{\"id\":" << i << ",\"name\":\"item " << i << "\",\"price\":" << i * 1.5
             << ",\"tags\":[\"a\",\"b\"]}";
    json << "]";
    for (auto _ : run)
        benchmark::DoNotOptimize (juce::JSON::parse (json));
    run.SetItemsProcessed (run.iterations() * records);
}

BENCHMARK (luaToVar)->Unit (benchmark::kMicrosecond);
BENCHMARK (varToLua)->Unit (benchmark::kMicrosecond);
BENCHMARK (jsonParse)->Unit (benchmark::kMicrosecond);
} // namespace
