/*
 * Turns the Lua module named by the node into callbacks, output ports and parameter links.
 * loadScript requires the module, then reads its callbacks, passes "outputs" to registerOutputs
 * and finally lets connectParameters pair "parameters" with the node's children. Faulty entries
 * are logged and skipped one by one, so the rest of the module still works. It runs within the
 * constructor, before the ports are added.
 */
#include "nodes/events/event_script.h"

#include "foundation/logging.h"
#include "foundation/value_helpers.h"
#include "scripting/lua_call.h"
#include "scripting/lua_error_report.h"
#include "scripting/lua_realtime.h"

#include <fmt/format.h>

#include <new>

namespace tolvin
{
namespace
{
    /** The transport table's keys, in the order fillTransport sets them. */
    constexpr const char* transportKeyNames[] { "isPlaying", "bpm", "lenBeats", "lenSeconds", "posBeats" };

    /** A key or value as loading messages quote it: a string itself, an
        integer in decimal, another number as a double's text, else the type's name. */
    std::string quotedText (const lua::Object& value)
    {
        lua_State* L = value.state();
        const lua::StackGuard guard (L);
        value.push (L);
        if (lua_type (L, -1) == LUA_TSTRING)
            return lua::StackOf<std::string>::get (L, -1);
        // Integers are tested before numbers in general, since LUA_TNUMBER covers both. As a
        // double, 9007199254740993 would be quoted as 9007199254740992.
        if (lua_isinteger (L, -1))
            return fmt::format ("{}", lua_tointeger (L, -1));
        if (lua_type (L, -1) == LUA_TNUMBER)
            return fmt::format ("{}", lua_tonumber (L, -1));
        return lua::bindingTypeName (value.type());
    }

    bool isParameter (const DataTree& child)
    {
        return child.getType() == ids::NumberParameter || child.getType() == ids::ChoiceParameter;
    }

    /** Calls requireUncached (script) on the message thread; the module's
        result when it is a table or a full userdata. Errors are logged; an
        exhausted state throws std::bad_alloc. */
    std::optional<lua::Table> requireModule (lua_State* L, const std::string& script)
    {
        const lua::StackGuard guard (L);
        lua_getglobal (L, "requireUncached");
        lua_pushlstring (L, script.data(), script.size());
        const auto status = lua::protectedCall (L, 1);
        // Exhausted memory is kept apart from script errors, so that it ends the node's
        // construction instead of being logged.
        if (status == LUA_ERRMEM)
            throw std::bad_alloc();
        if (status != LUA_OK)
        {
            reportLuaError (lua_type (L, -1) == LUA_TSTRING ? lua_tostring (L, -1) : unknownLuaExceptionText);
            return std::nullopt;
        }
        // A top equal to the base means that the module returned nothing. Of several results the
        // first, just above the base, is taken.
        if (lua_gettop (L) == guard.base() || ! lua::isTableLike (L, guard.base() + 1))
            return std::nullopt;
        return lua::Table (L, guard.base() + 1);
    }
} // namespace

void EventScript::loadScript (const DataTree& tree)
{
    lua_State* L = lua->getState();
    onReset = onInterval = onEvent = {};
    transport = lua::Table::create (L, 0, 8);
    // The key strings are created once and held here, so fillTransport only has to push them
    // during processing.
    for (const auto* key : transportKeyNames)
    {
        lua_pushstring (L, key);
        transportKeys.push_back (lua::Object::pop (L));
    }

    const auto& property = tree.getProperty (ids::script);
    // On this return the three callbacks are still nil, and call and callInBlock skip whatever is
    // not a function.
    if (! property.isString() || property.toString().isEmpty())
    {
        luaError ("EventScript '{}' has no script property", getObjectPath (tree));
        return;
    }
    script = property.toString().toStdString();

    const auto result = requireModule (L, script);
    if (result.has_value())
    {
        onInterval = result->get ("onInterval");
        onEvent = result->get ("onEvent");
        onReset = result->get ("onReset");
        outputs.clear();
        if (const auto declared = result->get ("outputs"); declared.is<lua::Table>())
            registerOutputs (lua::Table (declared));
        else
            luaError ("EventScript script '{}' returns nil/invalid '{}' table, will do nothing.", script, "outputs");
        connectParameters (tree, *result);
    }

    // Either callback alone is enough. The message also follows a failed load, since both are nil
    // then as well.
    if (onInterval.type() == lua::Type::nil && onEvent.type() == lua::Type::nil)
        luaError ("EventScript script '{}' returns no {} or {} function, will do nothing.", script, "onInterval",
                  "onEvent");
}

void EventScript::registerOutputs (const lua::Table& declared)
{
    lua_State* L = declared.state();
    for (const auto& [key, value] : declared.pairs())
    {
        if (key.type() != lua::Type::string)
        {
            luaWarning ("Ignoring output port in event script '{}', invalid key type: '{}'", script, quotedText (key));
            continue;
        }
        if (value.type() != lua::Type::table)
        {
            luaWarning ("Ignoring output port in event script '{}', invalid value type: '{}', should be a table.",
                        script, quotedText (value));
            continue;
        }

        // Outputs are held by pointer because their addresses have to survive growth of the
        // vector: the send handle keeps the address of the output, and the port that of its queue.
        auto& output = *outputs.emplace_back (
            std::make_unique<Output> (juce::Identifier (key.as<juce::String>()), view.getEventMemory()));
        const lua::StackGuard guard (L);
        // The handle lives in Lua memory, where both sides can reach it: the closure reads it on
        // each send, and the reference in sendHandles keeps it alive until the destructor clears
        // it.
        new (lua_newuserdatauv (L, sizeof (SendHandle), 0)) SendHandle { this, &output };
        sendHandles.emplace_back (L, -1);
        // Takes the userdata off the stack as the closure's only upvalue, which send reads at
        // upvalue index 1.
        lua_pushcclosure (L, send, 1);
        // Puts the closure into the module's own table, replacing a field named "send" if there is
        // one.
        lua::Table (value).rawSet ("send", lua::Object (L, -1));
    }
}

void EventScript::connectParameters (const DataTree& tree, const lua::Object& result)
{
    // Old links and the old listener go first, so an early return below leaves nothing connected.
    parameters.clear();
    if (nodeTree.isValid())
        nodeTree.removeListener (this);

    const auto declared = lua::Table (result).get ("parameters");
    if (! declared.is<lua::Table>())
    {
        // A module without "parameters" is fine as long as the main script declared none; the
        // first parameter child found makes it an error.
        for (int i = 0; i < tree.getNumChildren(); ++i)
            if (isParameter (tree.getChild (i)))
            {
                luaError ("EventScript script '{}' returns nil/invalid '{}' table, but parameters were defined in "
                          "the main script.",
                          script, "parameters");
                return;
            }
        return;
    }

    for (const auto& [key, value] : lua::Table (declared).pairs())
    {
        if (key.type() != lua::Type::string)
        {
            luaWarning ("Ignoring parameter in event script '{}', invalid key type: '{}'", script, quotedText (key));
            continue;
        }
        if (value.type() != lua::Type::table)
        {
            luaWarning ("Ignoring parameter in event script '{}', invalid value type: '{}', should be a table or "
                        "object.",
                        script, quotedText (value));
            continue;
        }
        const auto name = key.as<std::string>();
        // Children are matched by objectName, but stored by their shared object, so
        // propertyChanged finds the table from the tree it is handed without comparing names.
        if (const auto child = tree.getChildWithTextProperty (ids::objectName, name); child.isValid())
            parameters.insert_or_assign (child.getObject(), lua::Table (value));
        else
            luaWarning ("Ignoring parameter '{}' in event script '{}', not declared by main script.", name, script);
    }

    nodeTree = tree;
    nodeTree.addListener (this);
    for (int i = 0; i < nodeTree.getNumChildren(); ++i)
    {
        auto child = nodeTree.getChild (i);
        if (parameters.contains (child.getObject()))
        {
            // Feeds the current values through the same path as later changes, so the module's
            // tables are filled before its first callback.
            for (int p = 0; p < child.getNumProperties(); ++p)
                propertyChanged (child, child.getPropertyName (p));
        }
        else if (isParameter (child))
        {
            luaWarning ("Parameter '{}' declared in the main script was not defined in event script '{}'. Not "
                        "connected",
                        child.getProperty (ids::objectName).toString().toStdString(), script);
        }
    }
}
} // namespace tolvin
