// Round trips through the object mirror: a Lua assignment reaching a native tree
// listener, and a native change reaching the Lua object's broadcastChange.
#include "foundation/resource_finder.h"
#include "scripting/call_lua_safely.h"
#include "scripting/lua_addon.h"
#include "scripting/lua_runtime.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace
{
// setX and broadcasts are Lua globals because the benchmarks fetch both by name from the state's
// globals.
constexpr const char* script = R"lua(
app.view = require ("tolvin.ui").Frame { x = 0 }
broadcasts = 0
app.view.broadcastChange = function () broadcasts = broadcasts + 1 end
function setX (value) app.view.x = value end
)lua";

struct CountingListener : tolvin::DataTree::Listener
{
    void propertyChanged (tolvin::DataTree&, const juce::Identifier&) override { ++changes; }
    juce::int64 changes = 0;
};

struct Fixture
{
    Fixture()
    {
        tree = runtime.loadScript (juce::MemoryBlock (script, std::strlen (script)), "bench");
        view = tree.getChildWithProperty ("__objectName", "view");
        // Added only after the script has run, so the x = 0 it sets while loading is not counted
        // and changes starts level with value.
        view.addListener (&listener);
        setX = runtime.getState().globals().get ("setX");
    }

    tolvin::ResourceFinder finder { {}, true };
    // Takes finder, so it must be declared after it; setX, an object of its Lua state, comes later
    // still and is therefore destroyed before the runtime.
    tolvin::LuaRuntime runtime { finder, {}, {} };
    tolvin::DataTree tree, view;
    CountingListener listener;
    tolvin::lua::Object setX;
};

void luaToTreeToListener (benchmark::State& run)
{
    Fixture fixture;
    // Incremented before each call, so the first assignment is 1 and differs from the script's x =
    // 0, as each later one differs from the last.
    juce::int64 value = 0;
    for (auto _ : run)
        tolvin::callLuaSafely (fixture.setX, ++value);
    // value equals the number of calls, so after 1000 iterations both a lost and a doubled
    // notification show as a count other than 1000.
    if (fixture.listener.changes != value)
        run.SkipWithError ("a change did not reach the listener once");
    run.SetItemsProcessed (run.iterations());
}
BENCHMARK (luaToTreeToListener);

void treeToLuaBroadcast (benchmark::State& run)
{
    Fixture fixture;
    juce::int64 value = 0;
    for (auto _ : run)
        fixture.view.setProperty ("x", ++value, nullptr);
    // Read once after the loop, which keeps the lookup out of the timed work.
    const auto broadcasts = fixture.runtime.getState().globals().get ("broadcasts");
    if (broadcasts.as<juce::int64>() != value)
        run.SkipWithError ("a change did not reach broadcastChange once");
    run.SetItemsProcessed (run.iterations());
}
BENCHMARK (treeToLuaBroadcast);
} // namespace
