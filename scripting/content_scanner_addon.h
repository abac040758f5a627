#pragma once

#include "foundation/worker.h"
#include "scripting/content_scan_job.h"
#include "scripting/lua_addon.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace tolvin
{
/** Tells scripts which content files the project can use: after every script
    load, and again whenever an add-on sends userContentChanged, it scans the
    finder's containers on the runtime's worker and then, on the message thread,
    sets the table content of "tolvin.app" (a sequence of { path, type,
    metadata } under each container's name, the metadata as a Lua value or
    "corrupted-metadata") and calls that module's contentChanged.

    A new scan replaces the one under way, whose results are dropped; stopping
    never waits for the worker to finish its current file. Message thread only. */
class ContentScannerAddon : public LuaAddon, private juce::AsyncUpdater
{
public:
    /** Milliseconds since 1970. */
    using Clock = std::function<juce::int64()>;

    /** A scan slower than this, from its start to its publication, is reported. */
    static constexpr double slowScanSeconds = 5.0;

    /** Scans finder on worker; the finder must outlive the worker's jobs. */
    ContentScannerAddon (const ResourceFinder& finder, Worker& worker, Clock clock = juce::Time::currentTimeMillis);
    /** Stops the scan under way without waiting for it. */
    ~ContentScannerAddon() override;

    /** Rescans into this state whenever userContentChanged arrives. */
    void beforeUserScriptRuns (const lua::StateView& state, const juce::MemoryBlock& script) override;
    /** Starts the scan of the loaded script. */
    void afterUserScriptRuns (const lua::StateView& state, const DataTree& appTree) override;
    /** Stops the scan and forgets the state: nothing is published into it. */
    void luaStateWillReset (const lua::StateView& state) override;

    /** Stops the scan under way and starts one whose results go to L. */
    void startScan (lua_State* L);
    /** Stops the scan under way, if any, and drops a publication that waits. */
    void stopScan();

    /** How many scans have been published since construction. */
    std::uint64_t getNumPublications() const noexcept { return publications; }

private:
    void handleAsyncUpdate() override;
    void publish (lua_State* L, const ContentGroups& groups);

    const ResourceFinder& finder;
    Worker& worker;
    const Clock clock;
    std::shared_ptr<ContentScanJob> currentJob;
    // The state that the current scan publishes into; null until a script loaded.
    lua_State* state = nullptr;
    juce::int64 scanStartMs = 0;
    std::uint64_t publications = 0;

    JUCE_DECLARE_NON_COPYABLE (ContentScannerAddon)
};
} // namespace tolvin
