/*
 * Runs a Lua module's callbacks against the event stream and keeps the shared Lua state usable
 * when a script fails, loops or exhausts memory. Calls from process, reset, softReset and the
 * parameter code meet in call, which runs runCall protected and under an instruction budget, and
 * reports only whether memory ran out; the callers then collect garbage, log or stop the block.
 * The transport fields and slicer have to be current before a callback runs, because fillTransport
 * and sendEvent read them. Without a Lua state the node keeps its input port and does nothing.
 */
#include "nodes/events/event_script.h"

#include "engine/engine_environment.h"
#include "foundation/logging.h"
#include "foundation/project_resources.h"
#include "foundation/value_helpers.h"
#include "scripting/lua_call.h"
#include "scripting/lua_error_report.h"
#include "scripting/lua_realtime.h"
#include "scripting/lua_value_conversion.h"
#include "scripting/push_property_change_to_lua.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tolvin
{
namespace
{
    constexpr const char* metaKey = "__meta";
    // How a lua::Error of an exhausted state begins.
    constexpr std::string_view memoryErrorText = "sol: memory error";

    // Set by the instruction hook when it stops a callback; read after the call. Processing thread.
    thread_local bool instructionLimitReached = false;

    void stopAtBudget (lua_State* L, lua_Debug*)
    {
        // Has to come first, because lua_error leaves this function without returning. call uses
        // the flag to tell a stopped callback from an ordinary script error.
        instructionLimitReached = true;
        lua_pushliteral (L, "callback stopped, instruction limit reached");
        lua_error (L);
    }
} // namespace

EventScript::EventScript (const NodeCreationArguments& arguments) : view (arguments.view)
{
    try
    {
        lua = &view.getLuaRealtime (arguments.resources.getFinder());
    }
    catch (const std::bad_alloc&)
    {
        // bad_alloc is itself a std::exception, so without this handler ahead of the general one
        // it would be logged and swallowed instead of reaching the creator of the node.
        throw;
    }
    catch (const std::exception& exception)
    {
        luaError ("EventScript '{}' has no real-time Lua state: {}", getObjectPath (arguments.tree), exception.what());
    }

    if (lua != nullptr)
    {
        form.emplace (lua->getLogger(), script, view);
        loadScript (arguments.tree);
    }
    // The outputs are known only once loadScript has run, so the ports are added after it, the
    // input first.
    addPorts (eventsIn);
    for (auto& output : outputs)
        addPorts (output->port);
    // Until this is set, sendEvent refuses events with a warning.
    constructed = true;
}

EventScript::~EventScript()
{
    // nodeTree is valid only if connectParameters got as far as adding the listener.
    if (nodeTree.isValid())
        nodeTree.removeListener (this);
    for (const auto& handle : sendHandles)
    {
        lua_State* L = handle.state();
        const lua::StackGuard guard (L);
        // The module's tables live in a shared state and can outlive the node. Nulling the
        // pointers inside the userdata makes a later send return at once instead of reaching a
        // destroyed node.
        handle.push (L);
        *static_cast<SendHandle*> (lua_touserdata (L, -1)) = {};
    }
}

void EventScript::softReset()
{
    if (lua == nullptr)
        return;
    if (call (&onReset, nullptr, false) == Outcome::outOfMemory)
    {
        // A null function stands for collectgarbage. The collection makes room for later calls;
        // onReset itself is not tried again.
        call (nullptr, nullptr, false);
        onLowMemory ("Can't call onReset: low memory");
    }
}

bool EventScript::clearOutputEvents()
{
    for (auto& output : outputs)
        output->queue.clear();
    return true;
}

void EventScript::prepare (double sampleRate, int)
{
    slicer.sampleRate = sampleRate;
    reset();
}

void EventScript::reset()
{
    clearOutputEvents();
    const auto rate = slicer.sampleRate;
    // Drops the walk's state from before the reset; the sample rate is carried over because only
    // prepare supplies it.
    slicer = {};
    slicer.sampleRate = rate;
    if (lua == nullptr)
        return;
    // Unlike softReset, this collects before onReset. If the collection already runs out of
    // memory, onReset is skipped.
    if (call (nullptr, nullptr, false) == Outcome::outOfMemory
        || call (&onReset, nullptr, false) == Outcome::outOfMemory)
        onLowMemory ("Can't call onReset: low memory");
}

void EventScript::process (const BlockContext& context)
{
    if (lua == nullptr)
        return;
    // Set ahead of the walk: fillTransport passes these to the callbacks and sendEvent converts
    // delays with bpm.
    bpm = context.bpm;
    isPlaying = context.isPlaying;
    callsStopped = false;

    slicer.walk (
        eventsIn.getSourceEvents(), context, [this] { callInBlock (onInterval, nullptr); },
        [this] (const Event& event) { callInBlock (onEvent, &event); });

    if (view.environment != nullptr && view.environment->getRealtimeFreeBytes() < lowMemoryBytes)
    {
        // The counter thins out the log: with no other notices in between, blocks 1, 201 and 401
        // of a low-memory run are logged, as the count wraps to 0 at 200.
        if (lowMemoryCount++ == 0)
            form->log (logWarn, { "EventScript emergency garbage collection" });
        if (lowMemoryCount >= lowMemoryLogInterval)
            lowMemoryCount = 0;
        if (call (nullptr, nullptr, false) == Outcome::outOfMemory)
            callsStopped = true;
    }

    // The line goes out once for each run of blocks that exhaust the memory.
    if (callsStopped && ! memoryExhausted)
        logJoined (logErr, "EventScript memory is exhausted! Happened in script: ", {});
    memoryExhausted = callsStopped;
}

void EventScript::callInBlock (const lua::Object& function, const Event* event)
{
    if (callsStopped || function.type() != lua::Type::function)
        return;
    if (call (&function, event, true) == Outcome::outOfMemory)
        callsStopped = true;
}

// Pushing the function and its arguments can itself fail in Lua, so that work happens inside
// runCall, under the protection, and only a C function and a pointer are pushed here. Script
// errors are logged and still count as done.
EventScript::Outcome EventScript::call (const lua::Object* function, const Event* event, bool withTransport) noexcept
{
    if (function != nullptr && function->type() != lua::Type::function)
        return Outcome::done;

    lua_State* L = lua->getState();
    const lua::StackGuard guard (L);
    CallRequest request { *this, function, event, withTransport };
    sendRanOutOfMemory = false;
    instructionLimitReached = false;

    lua_pushcfunction (L, runCall);
    lua_pushlightuserdata (L, &request);
    lua_sethook (L, stopAtBudget, LUA_MASKCOUNT, instructionBudget);
    const auto status = lua::protectedCall (L, 1);
    // The state is shared, so the hook is removed again; otherwise the budget would also hit Lua
    // code run by others.
    lua_sethook (L, nullptr, 0, 0);

    // sendEvent catches its own allocation failure and lets the callback go on, so the flag has to
    // be checked even when the status is LUA_OK.
    if (status == LUA_ERRMEM || sendRanOutOfMemory)
        return Outcome::outOfMemory;
    if (status == LUA_OK)
        return Outcome::done;
    if (instructionLimitReached)
    {
        logJoined (logErr, "EventScript '", "': callback stopped, instruction limit reached");
        return Outcome::done;
    }
    // The error's text lives in the state: written as it is, nothing is formatted here.
    lua->getLogger().log (static_cast<std::uint8_t> (logErr),
                          lua_type (L, -1) == LUA_TSTRING ? lua_tostring (L, -1) : unknownLuaExceptionText);
    return Outcome::done;
}

int EventScript::runCall (lua_State* L)
{
    const auto& request = *static_cast<const CallRequest*> (lua_touserdata (L, 1));
    if (request.function == nullptr)
        lua_getglobal (L, "collectgarbage");
    else
        request.function->push (L);

    int arguments = 0;
    if (request.event != nullptr)
    {
        request.node.form->push (L, *request.event);
        ++arguments;
    }
    if (request.withTransport)
    {
        request.node.fillTransport (L);
        ++arguments;
    }
    // The function lies below its arguments: with event and transport it is at -3, with none at
    // -1. The check also covers a script that has replaced the global collectgarbage with
    // something else.
    if (lua_type (L, -1 - arguments) == LUA_TFUNCTION)
        lua_call (L, arguments, 0);
    return 0;
}

void EventScript::fillTransport (lua_State* L) const
{
    // One table is reused for all calls, so a script that keeps it sees the values change. The
    // keys are ready-made Lua strings, and the raw set bypasses metamethods.
    transport.push (L);
    const int table = lua_gettop (L);
    const auto set = [&] (std::size_t key, auto value)
    {
        transportKeys[key].push (L);
        lua::push (L, value);
        lua_rawset (L, table);
    };
    set (0, isPlaying);
    set (1, bpm);
    set (2, slicer.lenBeats);
    set (3, slicer.lenSeconds);
    set (4, slicer.posBeats);
}

void EventScript::onLowMemory (const char* message) noexcept
{
    ++lowMemoryCount;
    form->log (logWarn, { message });
    if (lowMemoryCount >= lowMemoryLogInterval)
        lowMemoryCount = 0;
}

void EventScript::logJoined (int level, std::string_view before, std::string_view after) const noexcept
{
    std::array<char, LockfreeLogger::capacity> line {};
    auto append = [&, used = std::size_t { 0 }] (std::string_view text) mutable
    {
        // Text that doesn't fit is cut: with 10 bytes of room, a 15-byte script name adds its
        // first 10 and later pieces add nothing. The last byte is never written and stays the
        // terminating zero.
        const auto n = std::min (text.size(), line.size() - 1 - used);
        std::memcpy (line.data() + used, text.data(), n);
        used += n;
    };
    append (before);
    append (script);
    append (after);
    lua->getLogger().log (static_cast<std::uint8_t> (level), line.data());
}

void EventScript::propertyChanged (DataTree& tree, const juce::Identifier& property)
{
    // The name is what ties a child to its Lua table in connectParameters; it is not a value to
    // mirror.
    if (property == ids::objectName)
        return;
    const auto mapped = parameters.find (tree.getObject());
    if (mapped == parameters.end())
        return;

    const auto& table = mapped->second;
    lua_State* L = lua->getState();
    try
    {
        const auto value = varToLua (L, tree.hasProperty (property) ? &tree.getProperty (property) : nullptr);
        // A table under "__meta" marks an object whose change goes through
        // pushPropertyChangeToLua; a plain table just gets the field set.
        if (table.rawGet (metaKey).type() == lua::Type::table)
            pushPropertyChangeToLua (L, table, property.toString().toRawUTF8(), value);
        else
            table.set (property.toString().toRawUTF8(), value);
    }
    catch (const std::bad_alloc&)
    {
        onParameterMemoryExhausted();
    }
    catch (const lua::Error& error)
    {
        // Lua's own memory failure arrives as a general lua::Error, recognisable only by how its
        // text begins.
        if (std::string_view (error.what()).starts_with (memoryErrorText))
            onParameterMemoryExhausted();
        else
            reportLuaException (error);
    }
}

void EventScript::onParameterMemoryExhausted() noexcept
{
    // Frees memory for later calls; the parameter change that failed is not repeated.
    call (nullptr, nullptr, false);
    onLowMemory ("Can't set EventScript parameter: low memory");
}
} // namespace tolvin
