// Lua table <-> juce::var conversion of one nested table of 1000 records.
// LuaToVar times luaToVar and juce::JSON parsing the same data as text in
// alternating batches, so that both see the same load on the machine, and
// reports per conversion "luaToVar" and "JSON" (seconds, shown scaled) and
// "ratio" (ours / JSON's; at or below 0.5 is the goal). The Time column covers
// one batch of each.
#include "bench/batch_comparison.h"
#include "scripting/lua_call.h"
#include "scripting/lua_code.h"
#include "scripting/lua_state.h"
#include "scripting/lua_value_conversion.h"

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

// The same records as JSON text.
juce::String recordsAsJson()
{
    juce::String json = "[";
    for (int i = 1; i <= records; ++i)
        json << (i > 1 ? "," : "") << "{\"id\":" << i << ",\"name\":\"item " << i << "\",\"price\":" << i * 1.5
             << ",\"tags\":[\"a\",\"b\"]}";
    json << "]";
    return json;
}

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

void LuaToVar (benchmark::State& run)
{
    Fixture fixture;
    const auto json = recordsAsJson();
    tolvin::bench::compareInBatches (
        run, 1, "luaToVar", [&] { benchmark::DoNotOptimize (tolvin::luaToVar (fixture.table)); }, "JSON",
        [&] { benchmark::DoNotOptimize (juce::JSON::parse (json)); });
}

void VarToLua (benchmark::State& run)
{
    Fixture fixture;
    for (auto _ : run)
    {
        benchmark::DoNotOptimize (tolvin::varToLua (fixture.state, &fixture.value));
        lua_gc (fixture.state, LUA_GCSTEP, 0);
    }
    run.SetItemsProcessed (run.iterations() * records);
}

BENCHMARK (LuaToVar)->Unit (benchmark::kMicrosecond);
BENCHMARK (VarToLua)->Unit (benchmark::kMicrosecond);
} // namespace
