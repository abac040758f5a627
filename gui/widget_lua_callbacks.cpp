/*
 * Calls the Lua members behind widgets and pop-ups and hands their results back as optional C++
 * values. The callLua functions and broadcastLuaEvent go through callMember, which resolves the
 * source to its registered object, fetches the member and runs it with callLuaSafely. For a
 * position, LuaCallResult<PopupPlacement>::read takes the numbers from the Lua stack.
 * popupShouldClose and findPopupPlacement build on these calls and decide what an empty answer
 * means for the pop-up.
 */
#include "gui/widget_lua_callbacks.h"

#include "foundation/array_map.h"
#include "foundation/logging.h"
#include "scripting/lua_value_conversion.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace tolvin
{
namespace
{
    constexpr const char* hitTestMember = "hitTest";
    constexpr const char* snapMember = "snap";
    constexpr const char* dismissMember = "dismiss";
    constexpr const char* positionMember = "position";
    constexpr const char* actionField = "action";

    /** Calls the member that fetch takes from the source's entry, with the Lua object
        first; see the header for what an unconnected source gives. */
    template <typename Result, typename Fetch, typename... Args>
    std::optional<LuaCallValue<Result>> callMember (const LuaRuntime::LuaCallbackSource& source, Fetch&& fetch,
                                                    Args&&... arguments)
    {
        auto* runtime = source.getRuntime();
        if (runtime == nullptr)
            return std::nullopt;
        const auto* found = runtime->findCallbackObject (source.getObjectId());
        if (found == nullptr)
            return std::nullopt;
        // A copy: the member lookup and the call run Lua, which may change the
        // runtime's object map and so move or erase the entry.
        const LuaRuntime::CallbackObject entry = *found;
        // The object goes in as the first argument, as Lua's colon syntax passes self.
        return callLuaSafely<Result> (fetch (entry), entry.object, std::forward<Args> (arguments)...);
    }

    auto member (const char* name)
    {
        // Captures only the pointer, so the name must outlive the returned callable; the constants
        // above do.
        return [name] (const LuaRuntime::CallbackObject& entry)
        { return LuaRuntime::LuaCallbackSource::getCallback (entry, name); };
    }

    /** A placement coordinate: a Lua integer's low 32 bits, another number rounded
        (halves away from zero) when it has an int form. */
    std::optional<int> placementCoordinate (lua_State* L, int index)
    {
        // lua_isnumber would also accept a string such as "12"; the type test refuses it.
        if (lua_type (L, index) != LUA_TNUMBER)
            return std::nullopt;
        // Handled apart from floats, which are refused when out of range: the integer 4294967297
        // wraps to 1, the float 4294967297.0 gives nothing.
        if (lua_isinteger (L, index))
            return static_cast<std::int32_t> (static_cast<std::uint32_t> (lua_tointeger (L, index)));
        const auto rounded = std::round (lua_tonumber (L, index));
        // NaN fails both comparisons and is refused along with the infinities. In range, 2.5 gives
        // 3 and -2.5 gives -3.
        if (! (rounded >= std::numeric_limits<int>::min() && rounded <= std::numeric_limits<int>::max()))
            return std::nullopt;
        return static_cast<int> (rounded);
    }
} // namespace

std::optional<PopupPlacement> LuaCallResult<PopupPlacement>::read (lua_State* L, int index)
{
    // 0 is never a valid Lua stack index, so there is no value to read.
    if (index == 0)
        return std::nullopt;
    const auto x = placementCoordinate (L, index);
    const auto y = placementCoordinate (L, index + 1);
    if (! x || ! y)
        return std::nullopt;

    PopupPlacement placement { *x, *y, std::nullopt, std::nullopt };
    for (auto [offset, size] : { std::pair { 2, &placement.width }, std::pair { 3, &placement.height } })
    {
        // True for nil and for a position past the last result, so (10, 20, nil, 300) sets the
        // height and leaves the width empty.
        if (lua_isnoneornil (L, index + offset))
            continue;
        *size = placementCoordinate (L, index + offset);
        // A size that is present but unusable discards the whole placement, even with a good x and
        // y.
        if (! *size)
            return std::nullopt;
    }
    return placement;
}

std::optional<bool> callLuaHitTest (const LuaRuntime::LuaCallbackSource& source, int x, int y)
{
    return callMember<bool> (source, member (hitTestMember), x, y);
}

std::optional<double> callLuaSnap (const LuaRuntime::LuaCallbackSource& source, double value)
{
    return callMember<double> (source, member (snapMember), value);
}

std::optional<bool> callLuaDismiss (const LuaRuntime::LuaCallbackSource& source, const juce::String& action)
{
    var::ArrayMap event;
    event.named.set (actionField, action);
    return callMember<bool> (source, member (dismissMember), var::ArrayMap::clone (event));
}

std::optional<PopupPlacement> callLuaPosition (const LuaRuntime::LuaCallbackSource& source, const juce::var& info)
{
    return callMember<PopupPlacement> (source, member (positionMember), info);
}

std::optional<std::monostate> broadcastLuaEvent (const LuaRuntime::LuaCallbackSource& source, const char* eventName,
                                                 const juce::var& argument)
{
    // The getter needs no member name, so it serves as the fetch itself. The void result becomes
    // std::monostate, which lets the caller tell a completed call from a failed one.
    return callMember<void> (source, &LuaRuntime::LuaCallbackSource::getBroadcastChange, eventName, argument);
}

bool popupShouldClose (const LuaRuntime::LuaCallbackSource& source, const juce::String& action)
{
    // Tests whether there is an answer, not what it says: an answer of false is returned and keeps
    // the pop-up open.
    if (const auto answer = callLuaDismiss (source, action))
        return *answer;
    logLua (logErr, invalidDismissMessage);
    return true;
}

std::optional<PopupPlacement> findPopupPlacement (const LuaRuntime::LuaCallbackSource& source, const juce::var& info)
{
    auto placement = callLuaPosition (source, info);
    if (! placement)
        logLua (logErr, invalidPositionMessage);
    return placement;
}
} // namespace tolvin
