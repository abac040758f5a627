// The object mirror of LuaRuntime: Lua objects become tree nodes, changes that Lua
// makes reach the nodes through the engine callbacks, and changes that native code
// makes on the nodes reach the Lua objects through the runtime's tree listener.

#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "scripting/call_lua_safely.h"
#include "scripting/lua_error_report.h"
#include "scripting/lua_names.h"
#include "scripting/lua_object_shape.h"
#include "scripting/lua_runtime.h"
#include "scripting/lua_value_conversion.h"
#include "scripting/push_property_change_to_lua.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace tolvin
{
namespace
{
    // The kinds of name that isUnusableLuaName reports.
    constexpr const char* propertyKind = "Property";
    constexpr const char* childKind = "Child object";

    juce::int64 objectIdOf (const DataTree& node)
    {
        return static_cast<juce::int64> (node.getProperty (ids::objectId));
    }

    juce::String objectNameOf (const DataTree& node)
    {
        return node.getProperty (ids::objectName).toString();
    }

    // The property name of a table key, or nothing for a key that names no property
    // (a bad key is logged by luaKeyToString, an unusable name by isUnusableLuaName).
    std::optional<juce::Identifier> propertyNameOf (const lua::Object& key)
    {
        if (isUnusableLuaName (key, propertyKind))
            return std::nullopt;
        const auto text = luaKeyToString (key);
        if (text.isEmpty())
            return std::nullopt;
        return juce::Identifier (text);
    }

    // The property that an engine callback names: a string, else the null identifier.
    juce::Identifier propertyNamed (const lua::Object& name)
    {
        if (isUnusableLuaName (name, propertyKind))
            return {};
        return luaStringToIdentifier (name);
    }

    // The child name of a table key ("" when luaKeyToString refuses it), or nothing
    // for an unusable name (logged by isUnusableLuaName).
    std::optional<juce::String> childNameOf (const lua::Object& key)
    {
        if (isUnusableLuaName (key, childKind))
            return std::nullopt;
        return luaKeyToString (key);
    }

    // The properties or children of an object in the order they reach the node, as Lua's
    // traversal order changes from state to state: integer keys ascending, then string
    // keys by their bytes, then any other key (which names nothing) as the traversal met it.
    std::vector<std::pair<lua::Object, lua::Object>> inKeyOrder (const lua::Table& table)
    {
        enum class KeyKind
        {
            integer,
            string,
            other
        };
        struct Entry
        {
            KeyKind kind;
            lua_Integer integer;
            std::string bytes;
            std::pair<lua::Object, lua::Object> pair;
        };

        lua_State* L = table.state();
        std::vector<Entry> entries;
        for (auto& pair : table.pairs())
        {
            const lua::StackGuard guard (L);
            pair.first.push (L);
            if (lua_isinteger (L, -1))
                entries.push_back ({ KeyKind::integer, lua_tointeger (L, -1), {}, std::move (pair) });
            else if (lua_type (L, -1) == LUA_TSTRING)
            {
                std::size_t length = 0;
                const char* text = lua_tolstring (L, -1, &length);
                entries.push_back ({ KeyKind::string, 0, std::string (text, length), std::move (pair) });
            }
            else
                entries.push_back ({ KeyKind::other, 0, {}, std::move (pair) });
        }
        std::stable_sort (entries.begin(), entries.end(),
                          [] (const Entry& a, const Entry& b)
                          { return std::tie (a.kind, a.integer, a.bytes) < std::tie (b.kind, b.integer, b.bytes); });

        std::vector<std::pair<lua::Object, lua::Object>> ordered;
        ordered.reserve (entries.size());
        for (auto& entry : entries)
            ordered.push_back (std::move (entry.pair));
        return ordered;
    }

    // What tells two Lua tables apart while both are alive.
    const void* identityOf (const lua::Object& object)
    {
        lua_State* L = object.state();
        const lua::StackGuard guard (L);
        object.push (L);
        return lua_topointer (L, -1);
    }
} // namespace

/** Marks one tree edit as made on Lua's behalf, and restores the previous mark,
    also when the edit throws. */
class LuaRuntime::ScopedChangeFromLua
{
public:
    ScopedChangeFromLua (LuaRuntime& owner, ChangeFromLua change)
        : record (owner.changeFromLua), previous (std::exchange (record, std::move (change)))
    {
    }
    ~ScopedChangeFromLua() { record = std::move (previous); }

private:
    ChangeFromLua& record;
    ChangeFromLua previous;
    JUCE_DECLARE_NON_COPYABLE (ScopedChangeFromLua)
};

DataTree LuaRuntime::luaObjectToTree (const lua::Object& object, const juce::String& name, bool registerObject)
{
    ObjectPath path;
    auto node = luaObjectToTree (object, name, registerObject, path);
    if (registerObject && node.isValid())
        registerPair (node, object);
    return node;
}

DataTree LuaRuntime::luaObjectToTree (const lua::Object& object, const juce::String& name, bool registerObject,
                                      ObjectPath& path)
{
    if (name.isEmpty())
    {
        luaError ("Child object can't have an empty name.");
        return {};
    }
    // Checked before anything is read, so neither a loop nor a long chain recurses far.
    const auto identity = identityOf (object);
    if (std::find (path.begin(), path.end(), identity) != path.end())
    {
        luaError ("Child objects may not contain circular references. Child '{}' points to an object that contains it.",
                  name);
        return {};
    }
    if (path.size() >= static_cast<std::size_t> (maxLuaTableDepth))
    {
        luaError ("Child objects may not be nested more than {} levels deep.", maxLuaTableDepth);
        return {};
    }

    const lua::Table table (object);
    const auto type = getLuaObjectType (table);
    if (! type)
        return {};
    DataTree node (*type);
    node.setProperty (ids::objectName, name, nullptr);
    node.setProperty (ids::objectId, getLuaObjectId (table), nullptr);

    if (const auto props = table.get (luaObjectShape::props); props.type() == lua::Type::table)
        for (const auto& [key, value] : inKeyOrder (lua::Table (props)))
            if (value.type() != lua::Type::function)
                if (const auto property = propertyNameOf (key))
                    setNodePropertyFromLua (node, *property, value);

    if (const auto children = table.get (luaObjectShape::children); children.type() == lua::Type::table)
    {
        path.push_back (identity);
        for (const auto& [key, child] : inKeyOrder (lua::Table (children)))
        {
            const auto childName = childNameOf (key);
            if (! childName)
                continue;
            if (auto childNode = luaObjectToTree (child, *childName, registerObject, path); childNode.isValid())
            {
                node.addChild (childNode, -1, nullptr);
                if (registerObject)
                    registerPair (childNode, child);
            }
        }
        path.pop_back();
    }
    return node;
}

void LuaRuntime::registerPair (const DataTree& node, const lua::Object& object)
{
    objectsById.insert_or_assign (objectIdOf (node), CallbackObject { node, lua::Table (object) });
}

void LuaRuntime::setNodePropertyFromLua (DataTree node, const juce::Identifier& name, const lua::Object& value)
{
    const ScopedChangeFromLua change (*this, { node, {}, name });
    if (value.type() == lua::Type::nil)
    {
        node.removeProperty (name, nullptr);
        return;
    }

    const auto converted = luaToVar (value);
    if (converted.isVoid())
    {
        luaError ("Type error in property assignment: \n{} {}.{}\nExpected number, boolean, string, table, or nil, "
                  "got: {}",
                  node.getType().toString(), objectNameOf (node), name.toString(),
                  juce::String (lua::typeName (value.type())));
        return;
    }
    node.setProperty (name, converted, nullptr);
}

void LuaRuntime::setPropertyFromLua (juce::int64 id, const lua::Object& name, const lua::Object& value)
{
    const auto property = propertyNamed (name);
    if (property.isNull())
        return;
    // A node removed while its value converts takes the value, unseen.
    if (const auto* entry = findCallbackObject (id))
        setNodePropertyFromLua (entry->tree, property, value);
}

lua::Object LuaRuntime::getPropertyForLua (juce::int64 id, const lua::Object& name)
{
    const auto property = propertyNamed (name);
    const auto* entry = findCallbackObject (id);
    if (entry == nullptr || property.isNull())
        return {};

    // Copies: converting may log, and messageLogged may change or drop the node.
    const auto tree = entry->tree;
    const auto value = tree.getProperty (property);
    if (value.isVoid())
        return {};
    auto converted = varToLua (*state, &value);
    if (converted.type() == lua::Type::nil)
        luaError ("Type error in property lookup: {} {}: {} has incompatible type {}", tree.getType().toString(),
                  objectNameOf (tree), property.toString(), juce::String (lua::typeName (converted.type())));
    return converted;
}

void LuaRuntime::childAddedFromLua (juce::int64 parentId, const lua::Object& key, const lua::Object& child)
{
    const auto* parentEntry = findCallbackObject (parentId);
    if (parentEntry == nullptr)
        return;
    auto parent = parentEntry->tree;
    const auto childName = childNameOf (key);
    if (! childName)
        return;
    const auto childNode = luaObjectToTree (child, *childName, true);
    if (! childNode.isValid())
        return;
    // Converting may have run Lua that removed the parent: then the child has no place.
    if (findCallbackObject (parentId) == nullptr)
    {
        unregisterObjects (childNode, true);
        return;
    }
    const ScopedChangeFromLua change (*this, { parent, childNode, {} });
    parent.addChild (childNode, -1, nullptr);
}

void LuaRuntime::childRemovedFromLua (juce::int64 parentId, juce::int64 childId)
{
    const auto* parentEntry = findCallbackObject (parentId);
    const auto* childEntry = findCallbackObject (childId);
    if (parentEntry == nullptr || childEntry == nullptr)
        return;
    auto parent = parentEntry->tree;
    const auto child = childEntry->tree;

    const ScopedChangeFromLua change (*this, { parent, child, {} });
    unregisterObjects (child, true);
    if (const auto index = parent.indexOf (child); index >= 0)
        parent.removeChild (index, nullptr);
}

void LuaRuntime::replaceTopLevelFromLua (juce::int64 id, const lua::Object& newObject)
{
    // An object that was never mirrored has no node to keep: nothing to replace.
    const auto* entry = findCallbackObject (id);
    if (entry == nullptr)
        return;

    auto oldNode = entry->tree;
    const lua::Table object (newObject);
    lua::Table (object.get (luaObjectShape::meta)).set (luaObjectShape::id, id);

    // The new object takes the old node's entry at once; its descendants are registered
    // as they convert.
    unregisterObjects (oldNode, false);
    objectsById.insert_or_assign (id, CallbackObject { oldNode, object });
    ObjectPath path;
    auto newNode = luaObjectToTree (object, objectNameOf (oldNode), true, path);
    // Converting may have run Lua that replaced the object once more: the later one stays.
    if (const auto* current = findCallbackObject (id);
        current == nullptr || identityOf (current->object) != identityOf (object))
    {
        unregisterObjects (newNode, false);
        return;
    }
    if (! newNode.isValid())
        return;

    // Not marked as a change from Lua: the runtime's own listener mirrors each copied
    // property to the new object, which is now registered under the id.
    oldNode.copyPropertiesFrom (newNode);

    for (int i = oldNode.getNumChildren(); --i >= 0;)
    {
        const ScopedChangeFromLua change (*this, { oldNode, oldNode.getChild (i), {} });
        oldNode.removeChild (i, nullptr);
    }

    // Moved in their own order, so that the old node shows the new object's children as built.
    while (newNode.getNumChildren() > 0)
    {
        const auto child = newNode.getChild (0);
        newNode.removeChild (0, nullptr);
        const ScopedChangeFromLua change (*this, { oldNode, child, {} });
        oldNode.addChild (child, -1, nullptr);
    }
}

void LuaRuntime::unregisterObjects (const DataTree& node, bool includeNode)
{
    for (int i = 0; i < node.getNumChildren(); ++i)
        unregisterObjects (node.getChild (i), true);
    if (includeNode)
        objectsById.erase (objectIdOf (node));
}

bool LuaRuntime::isChangeFromLua (const DataTree& tree, const DataTree& child, const juce::Identifier& property) const
{
    return changeFromLua.tree == tree && changeFromLua.child == child && changeFromLua.property == property;
}

void LuaRuntime::propertyChanged (DataTree& tree, const juce::Identifier& property)
{
    if (isChangeFromLua (tree, {}, property))
        return;
    const auto* entry = findCallbackObject (objectIdOf (tree));
    if (entry == nullptr)
        return;

    runReportingLuaErrors (
        [&]
        {
            const auto object = entry->object;
            // A copy: converting may log, and messageLogged may change the property meanwhile;
            // a newer value has reached Lua already.
            const auto current = tree.getProperty (property);
            const auto value = varToLua (*state, &current);
            if (! tree.getProperty (property).equalsWithSameType (current))
                return;
            pushPropertyChangeToLua (*state, object, property.toString().toRawUTF8(), value);
        });
}

void LuaRuntime::childAdded (DataTree& parent, DataTree& child)
{
    if (isChangeFromLua (parent, child, {}))
        return;
    runReportingLuaErrors ([&] { mirrorChildAdded (parent, child); });
}

void LuaRuntime::mirrorChildAdded (DataTree& parent, DataTree& child)
{
    const auto* parentEntry = findCallbackObject (objectIdOf (parent));
    if (parentEntry == nullptr)
        return;
    const auto parentObject = parentEntry->object;

    const auto type = child.getType().toString();
    const auto name = objectNameOf (child);
    const auto index = parent.indexOf (child) + 1;
    const auto addChildSilent = connectModule.get ("addChildSilent");
    const auto id = name.isNotEmpty()
                        ? callLuaSafely<juce::int64> (addChildSilent, parentObject, type.toRawUTF8(), name.toRawUTF8())
                        : callLuaSafely<juce::int64> (addChildSilent, parentObject, type.toRawUTF8(), index);
    if (! id)
        return;

    child.setProperty (ids::objectId, *id, nullptr);
    const lua::Table object (name.isNotEmpty() ? parentObject.get (name) : parentObject.get (index));
    objectsById.insert_or_assign (*id, CallbackObject { child, object });

    // A copy: the object's own assignments may write the values back to the node.
    const auto properties = child.getProperties();
    for (int i = 0; i < properties.size(); ++i)
    {
        const auto property = properties.getName (i);
        if (property == ids::objectName || property == ids::objectId)
            continue;
        runReportingLuaErrors ([&] { object.set (property.toString(), properties.getValueAt (i)); });
    }

    for (int i = 0; i < child.getNumChildren(); ++i)
    {
        auto grandchild = child.getChild (i);
        childAdded (child, grandchild);
    }
}

void LuaRuntime::childRemoved (DataTree& parent, DataTree& child, int)
{
    if (isChangeFromLua (parent, child, {}))
        return;
    luaError ("Internal error: Engine removed {} fron {} unexpectedly.", child.getType().toString(),
              parent.getType().toString());
}
} // namespace tolvin
