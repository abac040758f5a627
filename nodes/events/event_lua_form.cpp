/*
 * Turns events into Lua tables and script tables back into events. Going out, the address is
 * written first, then the fields of the event's kind, then its custom properties. Coming in, the
 * address picks the kind, a Reader fetches that kind's fields with their defaults, and a last pass
 * over the whole table gathers the properties. Each kind hands that pass the keys it already
 * knows, so that they are not stored twice. Warnings from both classes go through log(), and a bad
 * field usually costs just that field, while a bad address costs the event.
 */
#include "nodes/events/event_lua_form.h"

#include "engine/node_type_table.h"
#include "foundation/logging.h"
#include "scripting/lua_stack.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string_view>

namespace tolvin
{
namespace
{
    constexpr const char* missingProperty = "Missing expected event property: ";
    constexpr const char* invalidValueType = "Ignoring event property, invalid value type: ";
    constexpr const char* nonIntegral = "Non-integral event property, will be rounded";
    constexpr const char* invalidKeyType = "Ignoring event property, invalid key type: ";
    constexpr const char* unrecognizedName = "Ignoring event property, unrecognized name:";
    constexpr const char* nameHint = "hint: Custom property names should begin 'u/' or 'user/'.";
    constexpr const char* invalidType = "Ignoring event, invalid type:";
    constexpr const char* invalidAddressType = "Ignoring event, invalid address type:";
    constexpr const char* unrecognizedAddress = "Ignoring event, unrecognized address:";
    constexpr const char* addressHint = "hint: Custom addresses should begin '/u/' or '/user/'.";

    // push() writes and read() looks up these same keys, so renaming one changes both directions
    // together.
    constexpr const char* addressKey = "address";
    constexpr const char* voiceIdKey = "voiceId";
    constexpr const char* midiNoteKey = "midiNote";
    constexpr const char* velocityKey = "velocity";
    constexpr const char* variationKey = "variation";
    constexpr const char* fadeTimeKey = "fadeTime";
    constexpr const char* valueKey = "value";
    constexpr const char* indexKey = "index";

    /** The built-in addresses a script may send: every one but "/allOff/sounds". */
    constexpr std::size_t sendableKinds = Event::kindIndex<Event::AllSoundsOff>;

    // Indexed by event kind and hashed at compile time with the same function that read() applies
    // to the script's address.
    constexpr std::array<std::uint64_t, sendableKinds> addressHashes = []
    {
        std::array<std::uint64_t, sendableKinds> hashes {};
        for (std::size_t kind = 0; kind < sendableKinds; ++kind)
            hashes[kind] = getNodeTypeHash (Event::builtInAddresses[kind]);
        return hashes;
    }();

    /** How a field is read when it is absent: with a warning, silently to its default, or left absent. */
    enum class Absent
    {
        warns,
        silent,
        // A value of the wrong type also ends up absent, though with a warning. This is the one
        // rule under which integer() returns nothing, so results read under the others may be
        // dereferenced.
        staysAbsent
    };

    const char* typeNameAt (lua_State* L, int index) noexcept
    {
        return lua::bindingTypeName (lua::typeOf (L, index));
    }

    // The text must be longer than the prefix: "u/x" passes, a bare "u/" does not.
    bool hasPrefix (std::string_view text, std::string_view prefix) noexcept
    {
        return text.size() > prefix.size() && text.starts_with (prefix);
    }

    /** A number that a field can take: finite, and finite as a 32-bit float too. */
    bool isUsableNumber (lua_State* L, int index) noexcept
    {
        // NaN fails the comparison as well, and a value such as 1e39 is refused because it would
        // not fit a float. Strings that look like numbers are not accepted, since the type itself
        // is checked.
        return lua_type (L, index) == LUA_TNUMBER && std::abs (lua_tonumber (L, index)) <= FLT_MAX;
    }

    // Call this on actual strings only: lua_tolstring converts a number in place. The view points
    // into Lua's memory and holds only while Lua keeps the string alive.
    std::string_view textAt (lua_State* L, int index) noexcept
    {
        std::size_t length = 0;
        const char* text = lua_tolstring (L, index, &length);
        return { text, length };
    }
} // namespace

/** Reads one script table (at an absolute index) into an event's fields. */
class EventLuaForm::Reader
{
public:
    Reader (const EventLuaForm& owner, lua_State* state, int tableIndex) noexcept
        : form (owner), L (state), table (tableIndex)
    {
    }

    // Rounds to the nearest whole number and clamps to the 32-bit range: 59.7 gives 60 with a
    // warning. No narrower range is applied, so a note number of 200 passes through.
    std::optional<std::int32_t> integer (const char* key, Absent absent, std::int32_t fallback) const
    {
        const lua::StackGuard guard (L);
        const auto usable = field (key, absent);
        if (! usable)
            return absent == Absent::staysAbsent ? std::nullopt : std::optional<std::int32_t> (fallback);

        // The comparison below is made against this float, so a value like 60.00000001, which
        // becomes exactly 60 here, draws no warning.
        const auto number = static_cast<float> (lua_tonumber (L, -1));
        const auto rounded = std::nearbyint (number);
        std::int32_t result = 0;
        // 2^31 is the first float above the largest 32-bit integer, and converting it or anything
        // larger would be undefined. The lower bound -2^31 is itself representable, so that test
        // is strict and the value goes through the cast.
        if (rounded >= 2147483648.0f)
            result = std::numeric_limits<std::int32_t>::max();
        else if (rounded < -2147483648.0f)
            result = std::numeric_limits<std::int32_t>::min();
        else
            result = static_cast<std::int32_t> (rounded);
        // Clamped values differ from their input too, so 3e9 becomes 2147483647 and is reported
        // here.
        if (static_cast<float> (result) != number)
            form.log (logWarn, { nonIntegral });
        return result;
    }

    float number (const char* key, Absent absent, float fallback) const
    {
        const lua::StackGuard guard (L);
        const bool isRequired = absent == Absent::warns;
        lua_pushstring (L, key);
        lua_rawget (L, table);
        // Any non-number counts as missing here: a required field is reported as missing, while a
        // silent one just takes the fallback. Only NaN, an infinity or a number too large for a
        // float gets as far as the next check.
        if (lua_type (L, -1) != LUA_TNUMBER)
        {
            if (isRequired)
                form.log (logWarn, { missingProperty, key });
            return fallback;
        }
        if (! isUsableNumber (L, -1))
        {
            form.log (logWarn, { invalidValueType, typeNameAt (L, -1) });
            return fallback;
        }
        return static_cast<float> (lua_tonumber (L, -1));
    }

    /** Appends the table's custom properties: names beginning "u/" or
        "user/", or any name when anyName; the known keys are skipped. */
    void readProperties (Event::Properties& properties, std::initializer_list<std::string_view> knownKeys,
                         bool anyName) const
    {
        const lua::StackGuard guard (L);
        // A nil key makes lua_next start at the first pair; after that it needs the previous key
        // on top of the stack.
        lua_pushnil (L);
        while (lua_next (L, table) != 0)
        {
            readProperty (properties, knownKeys, anyName);
            // Drops the value alone and leaves the key for the next lua_next call.
            lua_pop (L, 1);
        }
    }

private:
    // Pushes the field; true when it holds a usable number, after warning as the field's rule says.
    bool field (const char* key, Absent absent) const
    {
        lua_pushstring (L, key);
        lua_rawget (L, table);
        if (lua_isnil (L, -1))
        {
            if (absent == Absent::warns)
                form.log (logWarn, { missingProperty, key });
            return false;
        }
        if (! isUsableNumber (L, -1))
        {
            form.log (logWarn, { invalidValueType, typeNameAt (L, -1) });
            return false;
        }
        return true;
    }

    // The pair that lua_next left: key at -2, value at -1.
    void readProperty (Event::Properties& properties, std::initializer_list<std::string_view> knownKeys,
                       bool anyName) const
    {
        // This check must come before textAt(): converting a numeric key to a string in place
        // would confuse lua_next. Array entries end here, as their keys are integers.
        if (lua_type (L, -2) != LUA_TSTRING)
        {
            form.log (logWarn, { invalidKeyType, typeNameAt (L, -2) });
            return;
        }
        const auto name = textAt (L, -2);
        // Skipped ahead of the value check, because the address is a string and would otherwise be
        // reported as an invalid value.
        if (name == addressKey)
            return;
        // Runs before the known keys are skipped, so a known field holding a string is reported
        // here even if its own read was silent, as with velocity = "loud".
        if (! isUsableNumber (L, -1))
        {
            form.log (logWarn, { invalidValueType, typeNameAt (L, -1) });
            return;
        }
        // These were already read as fields. Without the skip, the voiceId of a custom event,
        // which takes any name, would be stored as a property as well.
        for (const auto known : knownKeys)
            if (name == known)
                return;
        if (! anyName && ! hasPrefix (name, "u/") && ! hasPrefix (name, "user/"))
        {
            form.log (logWarn, { unrecognizedName, name.data(), nameHint });
            return;
        }
        // The name is interned because the property outlives this read, while Lua may collect its
        // own string once the script lets go of it.
        properties.push_back ({ form.view.internString (name), static_cast<float> (lua_tonumber (L, -1)) });
    }

    const EventLuaForm& form;
    lua_State* L;
    // Has to be absolute: each read pushes a key before lua_rawget, which would make a negative
    // index point at another slot.
    int table;
};

void EventLuaForm::log (int level, std::initializer_list<const char*> lines) const noexcept
{
    const auto levelByte = static_cast<std::uint8_t> (level);
    logger.log (levelByte, script.c_str());
    for (const auto* line : lines)
        logger.log (levelByte, line);
}

void EventLuaForm::push (lua_State* L, const Event& event) const
{
    constexpr int largestKind = 4;
    const auto& properties = event.properties;
    // The size is only a hint that spares Lua from regrowing the table. A note on has the most
    // fields, four, so with two properties it reserves 1 + 4 + 2 = 7 entries.
    lua_createtable (L, 0, 1 + largestKind + static_cast<int> (properties.size()));
    const int table = lua_gettop (L);

    const auto set = [&] (const char* key, auto value)
    {
        lua::push (L, value);
        lua_setfield (L, table, key);
    };
    // An absent voice id leaves its key out of the table, and read() turns a missing key back into
    // an absent id.
    const auto setOptional = [&] (const char* key, const std::optional<std::int32_t>& value)
    {
        if (value.has_value())
            set (key, *value);
    };

    const auto kind = event.getKind();
    const char* address = "unknown";
    if (const auto* custom = event.as<Event::Custom>())
        address = custom->address != nullptr ? custom->address : "unknown";
    else if (kind != Event::kindIndex<Event::AllSoundsOff>)
        address = Event::builtInAddresses[kind].data();
    set (addressKey, address);

    // The branches are chosen at compile time, so each one may name members that only its kind
    // has. A kind without a branch, such as AllNotesOff, adds nothing beyond its address and
    // properties.
    std::visit (
        [&]<typename Kind> (const Kind& fields)
        {
            if constexpr (std::is_same_v<Kind, Event::NoteOn>)
            {
                set (voiceIdKey, fields.voiceId);
                set (midiNoteKey, fields.midiNote);
                set (velocityKey, fields.velocity);
                set (variationKey, fields.variation);
            }
            else if constexpr (std::is_same_v<Kind, Event::NoteOff>)
            {
                set (voiceIdKey, fields.voiceId);
                set (midiNoteKey, fields.midiNote);
                set (velocityKey, fields.velocity);
            }
            else if constexpr (std::is_same_v<Kind, Event::VoiceOn>)
            {
                set (voiceIdKey, fields.voiceId);
            }
            else if constexpr (std::is_same_v<Kind, Event::VoiceOff>)
            {
                set (voiceIdKey, fields.voiceId);
                set (fadeTimeKey, fields.fadeTime);
            }
            else if constexpr (
                std::is_same_v<
                    Kind,
                    Event::
                        SharedPitch> || std::is_same_v<Kind, Event::SharedPressure> || std::is_same_v<Kind, Event::SharedSustain>)
            {
                set (valueKey, fields.value);
            }
            else if constexpr (std::is_same_v<Kind, Event::SharedController>)
            {
                set (valueKey, fields.value);
                set (indexKey, fields.index);
            }
            else if constexpr (std::is_same_v<Kind, Event::VoicePitch> || std::is_same_v<Kind, Event::VoicePressure>)
            {
                setOptional (voiceIdKey, fields.voiceId);
                set (valueKey, fields.value);
            }
            else if constexpr (std::is_same_v<Kind, Event::VoiceController>)
            {
                setOptional (voiceIdKey, fields.voiceId);
                set (valueKey, fields.value);
                set (indexKey, fields.index);
            }
            else if constexpr (std::is_same_v<Kind, Event::Custom>)
            {
                setOptional (voiceIdKey, fields.voiceId);
            }
        },
        event.data);

    // Written after the fields, so a property whose name equals a field's key would replace that
    // field.
    for (const auto& property : properties)
    {
        lua_pushnumber (L, static_cast<lua_Number> (property.value));
        lua_setfield (L, table, property.name);
    }
}

std::optional<Event> EventLuaForm::read (lua_State* L, int index) const
{
    const lua::StackGuard guard (L);
    // Made absolute before anything is pushed, since a relative index would shift with the address
    // lookup below.
    const int table = lua_absindex (L, index);
    if (! lua_istable (L, table))
    {
        log (logWarn, { invalidType, typeNameAt (L, table) });
        return std::nullopt;
    }

    lua_pushstring (L, addressKey);
    lua_rawget (L, table);
    if (lua_type (L, -1) != LUA_TSTRING)
    {
        log (logWarn, { invalidAddressType, typeNameAt (L, -1) });
        return std::nullopt;
    }
    // The view stays valid through the rest of the read because the address string remains on the
    // stack.
    const auto address = textAt (L, -1);

    const Reader reader (*this, L, table);
    Event::Properties properties { &view.getEventMemory() };
    // Moves the property list into the event, so it can serve one call per read; each use returns
    // at once. The fields are read before it runs, which puts their warnings ahead of those for
    // properties.
    const auto make = [&] (Event::Data data, std::initializer_list<std::string_view> knownKeys, bool anyName = false)
    {
        reader.readProperties (properties, knownKeys, anyName);
        return std::optional<Event> (std::in_place, data, std::move (properties));
    };

    // The hash rules out most kinds cheaply, and the text comparison then guards against two
    // addresses sharing a hash.
    const auto hash = getNodeTypeHash (address);
    for (std::size_t kind = 0; kind < sendableKinds; ++kind)
    {
        if (addressHashes[kind] != hash || Event::builtInAddresses[kind] != address)
            continue;
        switch (kind)
        {
            case Event::kindIndex<Event::NoteOn>:
            {
                Event::NoteOn note;
                note.variation = *reader.integer (variationKey, Absent::silent, 0);
                note.velocity = reader.number (velocityKey, Absent::silent, 0.5f);
                // A note on without a note number is still accepted: it plays 60 after a warning,
                // whereas a missing velocity or voice id silently becomes 0.5 or 0.
                note.midiNote = *reader.integer (midiNoteKey, Absent::warns, 60);
                note.voiceId = *reader.integer (voiceIdKey, Absent::silent, 0);
                return make (note, { voiceIdKey, midiNoteKey, velocityKey, variationKey });
            }
            case Event::kindIndex<Event::NoteOff>:
            {
                Event::NoteOff note;
                note.velocity = reader.number (velocityKey, Absent::silent, 0.5f);
                note.midiNote = *reader.integer (midiNoteKey, Absent::warns, 60);
                note.voiceId = *reader.integer (voiceIdKey, Absent::silent, 0);
                return make (note, { voiceIdKey, midiNoteKey, velocityKey });
            }
            case Event::kindIndex<Event::VoiceOn>:
                // Numeric midiNote and velocity entries are listed as known though they are not
                // read, so they are dropped without an unrecognized-name warning.
                return make (Event::VoiceOn { *reader.integer (voiceIdKey, Absent::warns, 0) },
                             { voiceIdKey, midiNoteKey, velocityKey });
            case Event::kindIndex<Event::VoiceOff>:
            {
                Event::VoiceOff voice;
                voice.fadeTime = reader.number (fadeTimeKey, Absent::silent, 0.01f);
                voice.voiceId = *reader.integer (voiceIdKey, Absent::warns, 0);
                return make (voice, { voiceIdKey, fadeTimeKey });
            }
            case Event::kindIndex<Event::SharedPitch>:
                return make (Event::SharedPitch { reader.number (valueKey, Absent::warns, 0.0f) }, { valueKey });
            case Event::kindIndex<Event::SharedPressure>:
                return make (Event::SharedPressure { reader.number (valueKey, Absent::warns, 0.0f) }, { valueKey });
            case Event::kindIndex<Event::SharedSustain>:
                return make (Event::SharedSustain { reader.number (valueKey, Absent::warns, 0.0f) }, { valueKey });
            case Event::kindIndex<Event::SharedController>:
            {
                Event::SharedController controller;
                controller.index = *reader.integer (indexKey, Absent::warns, 0);
                controller.value = reader.number (valueKey, Absent::warns, 0.0f);
                return make (controller, { valueKey, indexKey });
            }
            case Event::kindIndex<Event::VoicePitch>:
            {
                Event::VoicePitch pitch;
                pitch.value = reader.number (valueKey, Absent::warns, 0.0f);
                // With no voice id the event stays without one and nothing is logged; the 0 passed
                // here is never used under this rule.
                pitch.voiceId = reader.integer (voiceIdKey, Absent::staysAbsent, 0);
                return make (pitch, { voiceIdKey, valueKey });
            }
            case Event::kindIndex<Event::VoicePressure>:
            {
                Event::VoicePressure pressure;
                pressure.value = reader.number (valueKey, Absent::warns, 0.0f);
                pressure.voiceId = reader.integer (voiceIdKey, Absent::staysAbsent, 0);
                return make (pressure, { voiceIdKey, valueKey });
            }
            case Event::kindIndex<Event::VoiceController>:
            {
                Event::VoiceController controller;
                controller.index = *reader.integer (indexKey, Absent::warns, 0);
                controller.value = reader.number (valueKey, Absent::warns, 0.0f);
                controller.voiceId = reader.integer (voiceIdKey, Absent::staysAbsent, 0);
                return make (controller, { voiceIdKey, valueKey, indexKey });
            }
            // Takes every sendable kind that has no case above, so a kind added to that range
            // needs its own case or it will be read as AllNotesOff. No keys are known here, so
            // even a numeric voiceId is reported as unrecognized.
            default: return make (Event::AllNotesOff {}, {});
        }
    }

    // Reached only when no built-in address matched.
    if (! hasPrefix (address, "/u/") && ! hasPrefix (address, "/user/"))
    {
        log (logWarn, { unrecognizedAddress, address.data(), addressHint });
        return std::nullopt;
    }
    Event::Custom custom;
    custom.voiceId = reader.integer (voiceIdKey, Absent::staysAbsent, 0);
    // Interned for the same reason as property names: the event keeps the pointer after the Lua
    // string may be gone.
    custom.address = view.internString (address);
    // Custom events take properties of any name, so "speed" is kept here, while a note on would
    // refuse it and accept "u/speed".
    return make (custom, { voiceIdKey }, true);
}
} // namespace tolvin
