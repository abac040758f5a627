#pragma once

#include "engine/audio_processor_node.h"
#include "engine/event_queue.h"
#include "engine/node_type_table.h"
#include "nodes/events/event_interval_slicer.h"
#include "nodes/events/event_lua_form.h"
#include "scripting/lua_reference.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tolvin
{
class LuaRealtime;

/** Processes events with a Lua module, named by the node's "script", in
    the engine's shared real-time Lua state. Each block is cut at its
    events' times: the module's onInterval (transport) runs for every
    stretch between events, onEvent (event, transport) for every event, and
    both answer by calling send on the output tables the module declared
    ("outputs"); onReset runs on every reset. Parameters that the main
    script declared as children of the node are mirrored into the tables
    the module named under "parameters".

    No script stops the processing thread: each callback has a budget of Lua
    instructions, and running out of the state's memory ends only the
    block's remaining calls. Warnings go through the state's real-time
    logger, each led by the script's text. */
class EventScript final : public AudioProcessorNode, private DataTree::Listener
{
public:
    static constexpr std::string_view typeName = "EventScript";

    /** The Lua instructions a callback may run before it is stopped with an error. */
    static constexpr int instructionBudget = 200'000;
    /** Below these free bytes of the real-time arena at a block's end, the state is collected in full. */
    static constexpr std::size_t lowMemoryBytes = 0x40000;
    /** The low-memory notices between two that are logged. */
    static constexpr int lowMemoryLogInterval = 200;

    /** Loads the module: its callbacks, its outputs (one events output
        each, after "eventsIn") and its parameters. Script faults are logged
        and leave the node with less to do; only running out of memory
        throws (std::bad_alloc). */
    explicit EventScript (const NodeCreationArguments& arguments);
    /** Makes every send the module kept harmless. */
    ~EventScript() override;

    void softReset() override;
    bool clearOutputEvents() override;
    void prepare (double sampleRate, int maxBlockSize) override;
    void reset() override;
    void process (const BlockContext& context) override;

private:
    struct Output
    {
        Output (const juce::Identifier& name, std::pmr::memory_resource& memory) : queue (&memory), port (name, &queue)
        {
        }
        EventQueue queue;
        EventsOutput port;
    };

    /** What a send closure holds: cleared by the node's destructor. */
    struct SendHandle
    {
        EventScript* node = nullptr;
        Output* output = nullptr;
    };

    enum class Outcome
    {
        done,
        outOfMemory
    };

    /** What one protected call runs: the function (or the global collectgarbage
        when null) with the event's table and the transport table as asked. */
    struct CallRequest
    {
        EventScript& node;
        const lua::Object* function;
        const Event* event;
        bool withTransport;
    };

    // Loading (event_script_loading.cpp).
    void loadScript (const DataTree& tree);
    void registerOutputs (const lua::Table& outputs);
    void connectParameters (const DataTree& tree, const lua::Object& result);

    // Sending (event_script_send.cpp).
    static int send (lua_State* L);
    void sendEvent (Output& output, int eventIndex, double delayBeats);

    // Calling into Lua.
    Outcome call (const lua::Object* function, const Event* event, bool withTransport) noexcept;
    static int runCall (lua_State* L);
    void fillTransport (lua_State* L) const;
    void callInBlock (const lua::Object& function, const Event* event);
    void onLowMemory (const char* message) noexcept;
    void onParameterMemoryExhausted() noexcept;
    void logJoined (int level, std::string_view before, std::string_view after) const noexcept;

    void propertyChanged (DataTree& tree, const juce::Identifier& property) override;

    EngineEnvironmentView view;
    EventsInput eventsIn { ids::eventsIn };
    std::vector<std::unique_ptr<Output>> outputs;
    std::unordered_map<DataTree::SharedObject*, lua::Table> parameters;
    DataTree nodeTree;
    LuaRealtime* lua = nullptr;
    lua::Object onReset, onInterval, onEvent;
    lua::Table transport;
    std::vector<lua::Object> transportKeys;
    std::vector<lua::Object> sendHandles;
    std::string script;
    std::optional<EventLuaForm> form;
    EventIntervalSlicer slicer;
    double bpm = 0.0;
    int lowMemoryCount = 0;
    bool isPlaying = false;
    bool constructed = false;
    // Set by a send that could not get memory; read after the call.
    bool sendRanOutOfMemory = false;
    // Whether the block's remaining calls are skipped, and whether the last block ran out of memory.
    bool callsStopped = false;
    bool memoryExhausted = false;
};
} // namespace tolvin
