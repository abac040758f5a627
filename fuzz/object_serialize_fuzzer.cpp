// Reads arbitrary text with the reader of "tolvin.object.serialize", in a state
// prepared as the runtime prepares it: reading never raises, a failure gives a
// message, and a value it reads writes back to a text that reads as the same
// value and writes as the same text again.
#include "foundation/resource_finder.h"
#include "scripting/lua_call.h"
#include "scripting/lua_code.h"
#include "scripting/lua_state.h"
#include "scripting/resource_module_source.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace
{
using namespace tolvin;

// Returns a function of the text that answers nil when all is well, else what went wrong.
constexpr const char* checkSource = R"lua(
local serialize = require ("tolvin.object.serialize")

-- Deep equality that tells integers from floats and NaN from nothing.
local function same (a, b)
    if type (a) ~= type (b) then
        return false
    elseif type (a) == "number" then
        return math.type (a) == math.type (b) and (a == b or (a ~= a and b ~= b))
    elseif type (a) ~= "table" then
        return a == b
    end
    for key, value in next, a do
        if not same (value, rawget (b, key)) then
            return false
        end
    end
    for key in next, b do
        if rawget (a, key) == nil then
            return false
        end
    end
    return true
end

return function (text)
    local ok, value, message = pcall (serialize.stringToObject, text)
    if not ok then
        return "stringToObject raised: " .. tostring (value)
    elseif value == nil and message ~= nil then
        return type (message) ~= "string" and "the message is a " .. type (message) or nil
    end
    local written
    ok, written = pcall (serialize.objectToString, value)
    if not ok then
        return "objectToString raised on a value read: " .. tostring (written)
    end
    local back
    ok, back, message = pcall (serialize.stringToObject, written)
    if not ok or (back == nil and message ~= nil) then
        return "the written text does not read: " .. tostring (back or message) .. "\n" .. written
    elseif not same (value, back) then
        return "the written text reads as another value:\n" .. written
    elseif serialize.objectToString (back) ~= written then
        return "the value read back writes another text:\n" .. written
    end
end
)lua";

// libFuzzer sees only native edges, so the lines the Lua code runs, taken in
// pairs, count as extra coverage.
__attribute__ ((used, section ("__libfuzzer_extra_counters"))) std::uint8_t luaLineEdges[1 << 14];
int previousLine = 0;

void countLine (lua_State*, lua_Debug* event)
{
    const auto edge = static_cast<unsigned> (previousLine * 7919 + event->currentline) % sizeof (luaLineEdges);
    ++luaLineEdges[edge];
    previousLine = event->currentline;
}

struct SerializerState
{
    SerializerState()
    {
        LuaCode::registerPrint (state);
        LuaCode::initialiseState (state, source);
        if (luaL_loadstring (state, checkSource) != LUA_OK)
            throw lua::makeError (state, LUA_ERRSYNTAX, -1);
        check = lua::call (lua::Object::pop (state));
        lua_sethook (state, countLine, LUA_MASKLINE, 0);
    }

    ResourceFinder finder { {}, true };
    ResourceModuleSource source { finder };
    lua::State state;
    lua::Object check;
};

[[noreturn]] void fail (std::string_view what, std::string_view text)
{
    std::fprintf (stderr, "object_serialize_fuzzer: %.*s\ninput (%zu bytes): %.*s\n", static_cast<int> (what.size()),
                  what.data(), text.size(), static_cast<int> (text.size()), text.data());
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    static SerializerState serializer;
    const std::string_view text (reinterpret_cast<const char*> (data), size);
    previousLine = 0;
    try
    {
        const auto problem = lua::call (serializer.check, text);
        if (problem.type() != lua::Type::nil)
            fail (problem.as<std::string>(), text);
    }
    catch (const lua::Error& error)
    {
        fail (error.message(), text);
    }
    return 0;
}
