#include "scripting/content_scanner_addon.h"

#include "foundation/logging.h"
#include "scripting/call_lua_safely.h"
#include "scripting/lua_error_report.h"
#include "scripting/lua_require.h"
#include "scripting/lua_snippet.h"

namespace tolvin
{
namespace
{
    constexpr double secondsPerMillisecond = 0.001;

    // Turns every "metadata" text of a table, at any depth, into the value it
    // holds, read as data only; a text that holds no value becomes "corrupted-metadata".
    constexpr const char* metadataCleanerCode = R"lua(
local serialize = require ('tolvin.object.serialize')
function __metadataCleaner (t)
    for k, v in pairs (t) do
        if type (v) == 'table' then
            __metadataCleaner (v)
        elseif k == 'metadata' and type (v) == 'string' then
            t[k] = serialize.stringToObject (v) or 'corrupted-metadata'
        end
    end
end
)lua";

    constexpr const char* contentChangedCode = "(require('tolvin.app').contentChanged or function() end)()";

    /** The groups as Lua tables: a sequence of { path, type, metadata } under each
        container's name (a later container of the same name wins). */
    lua::Table makeContentTable (lua_State* L, const ContentGroups& groups)
    {
        auto content = lua::Table::create (L, 0, static_cast<int> (groups.size()));
        for (const auto& group : groups)
        {
            auto items = lua::Table::create (L, static_cast<int> (group.items.size()), 0);
            int index = 1;
            for (const auto& item : group.items)
            {
                auto entry = lua::Table::create (L, 0, 3);
                entry.rawSet ("path", item.path);
                entry.rawSet ("type", getContentTypeName (item.type));
                if (item.metadata)
                    entry.rawSet ("metadata", *item.metadata);
                items.rawSet (index++, entry);
            }
            content.rawSet (group.containerName, items);
        }
        return content;
    }
} // namespace

ContentScannerAddon::ContentScannerAddon (const ResourceFinder& resourceFinder, Worker& scanWorker, Clock wallClock)
    : finder (resourceFinder), worker (scanWorker), clock (std::move (wallClock))
{
}

ContentScannerAddon::~ContentScannerAddon()
{
    stopScan();
}

void ContentScannerAddon::beforeUserScriptRuns (const lua::StateView& luaState, const juce::MemoryBlock&)
{
    onAddonMessage = [this, L = luaState.get()] (std::uint32_t code)
    {
        if (code == userContentChanged)
            startScan (L);
    };
}

void ContentScannerAddon::afterUserScriptRuns (const lua::StateView& luaState, const DataTree&)
{
    startScan (luaState);
}

void ContentScannerAddon::luaStateWillReset (const lua::StateView&)
{
    stopScan();
    state = nullptr;
    onAddonMessage = {};
}

void ContentScannerAddon::startScan (lua_State* L)
{
    stopScan();
    scanStartMs = clock();
    state = L;
    currentJob = std::make_shared<ContentScanJob> (finder, static_cast<juce::AsyncUpdater&> (*this));
    // The queued callable shares the job, so that a stopped scan may end on its own.
    worker.addJob ([job = currentJob] { job->run(); });
}

void ContentScannerAddon::stopScan()
{
    if (currentJob != nullptr)
        std::exchange (currentJob, nullptr)->stop();
    cancelPendingUpdate();
}

void ContentScannerAddon::handleAsyncUpdate()
{
    if (state == nullptr || currentJob == nullptr)
        return;
    auto groups = currentJob->takeResults();
    if (! groups)
        return;
    // The finished job goes first: contentChanged may start the next scan.
    currentJob = nullptr;

    const auto seconds = static_cast<double> (clock() - scanStartMs) * secondsPerMillisecond;
    if (seconds > slowScanSeconds)
        luaWarning ("Content scanning took: {:.2}s", seconds);

    runReportingLuaErrors ([&] { publish (state, *groups); });
    ++publications;
}

void ContentScannerAddon::publish (lua_State* L, const ContentGroups& groups)
{
    const lua::StateView luaState (L);
    const auto content = makeContentTable (L, groups);
    runLuaSnippet (L, "", metadataCleanerCode);
    callLuaSafely (luaState.globals().get ("__metadataCleaner"), content);
    requireLuaModule (luaState, "tolvin.app").set ("content", content);
    runLuaSnippet (L, "app.contentChanged", contentChangedCode);
}
} // namespace tolvin
