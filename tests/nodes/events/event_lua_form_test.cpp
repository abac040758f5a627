/*
 * Checks the conversion between Lua tables and events in both directions, together with the
 * warnings it logs. Reading evaluates a Lua expression, hands the value to the form on the Lua
 * stack and compares a text description of the event and the logged lines. Writing pushes events
 * as tables and either reads them back or inspects them from Lua. The form, the logger and the Lua
 * state all come from one fixture, so lines left unread by one step would show up in the next.
 */
#include "nodes/events/event_lua_form.h"

#include "scripting/lua_realtime.h"
#include "tests/nodes/events/event_script_fixture.h"
#include "tests/support/scripting/lua_test_state.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace tolvin
{
namespace
{
    // Each warning starts with this name as a line of its own, which is why it leads the expected
    // lines.
    constexpr const char* script = "form";

    /** The event as "kind fields [properties]", the way the cases write it. */
    std::string describe (const Event& event)
    {
        // A kind without a branch here comes out as "other", so a new kind needs its own branch
        // before a case can check its fields.
        std::string text = std::visit (
            []<typename Kind> (const Kind& fields) -> std::string
            {
                // An absent voice adds no text, which keeps it distinct from voice 0.
                const auto voice = [] (const std::optional<std::int32_t>& id)
                { return id.has_value() ? fmt::format (" voice {}", *id) : std::string(); };
                if constexpr (std::is_same_v<Kind, Event::NoteOn>)
                    return fmt::format ("noteOn {} {} {} {}", fields.voiceId, fields.midiNote, fields.velocity,
                                        fields.variation);
                else if constexpr (std::is_same_v<Kind, Event::NoteOff>)
                    return fmt::format ("noteOff {} {} {}", fields.voiceId, fields.midiNote, fields.velocity);
                else if constexpr (std::is_same_v<Kind, Event::VoiceOff>)
                    return fmt::format ("voiceOff {} {}", fields.voiceId, fields.fadeTime);
                else if constexpr (std::is_same_v<Kind, Event::SharedPitch>)
                    return fmt::format ("sharedPitch {}", fields.value);
                else if constexpr (std::is_same_v<Kind, Event::SharedController>)
                    return fmt::format ("sharedController {} {}", fields.value, fields.index);
                else if constexpr (std::is_same_v<Kind, Event::VoicePitch>)
                    return fmt::format ("voicePitch {}{}", fields.value, voice (fields.voiceId));
                else if constexpr (std::is_same_v<Kind, Event::Custom>)
                    return fmt::format ("custom {}{}", fields.address, voice (fields.voiceId));
                else if constexpr (std::is_same_v<Kind, Event::AllNotesOff>)
                    return "allNotesOff";
                else
                    return "other";
            },
            event.data);
        for (const auto& property : event.properties)
            text += fmt::format (" [{}={}]", property.name, property.value);
        return text;
    }

    // Members are initialised in the order they are declared, so the fixture must come first: the
    // logger and the view are taken from it, and the form is built last from the members above it.
    class EventLuaFormTest : public testing::Test
    {
    protected:
        lua_State* state() { return fixture.environment.getLuaRealtime (fixture.finder).getState(); }

        /** The event read from the Lua expression, or "none", and the lines it logged. */
        std::pair<std::string, std::vector<std::string>> read (const std::string& expression)
        {
            lua_State* L = state();
            const auto value = test::evalLua (L, "return " + expression);
            // The guard is set up before the value is pushed, so that the push falls within its
            // scope and the cases do not pile up values on the shared stack.
            const lua::StackGuard guard (L);
            value.push (L);
            const auto event = form.read (L, -1);
            // Taking the lines here, after the read, gives each case just its own warnings.
            return { event.has_value() ? describe (*event) : "none", fixture.takeLines() };
        }

        test::EventScriptFixture fixture;
        LockfreeLogger& logger = fixture.environment.getLuaRealtime (fixture.finder).getLogger();
        const std::string scriptText = script;
        const EngineEnvironmentView view = fixture.view();
        EventLuaForm form { logger, scriptText, view };
    };

    TEST_F (EventLuaFormTest, TablesBecomeEventsWithTheirWarnings)
    {
        using Lines = std::vector<std::string>;
        // The type name found follows as a separate line. A bad midiNote or a bad pitch value logs
        // this pair twice, a bad velocity once.
        const std::string invalid = "Ignoring event property, invalid value type: ";
        const std::string rounded = "Non-integral event property, will be rounded";
        // On a built-in event a custom name needs text after its prefix, so "u/bend" is kept while
        // "u/" alone is refused. A custom event takes plain names such as "amount" too.
        const std::string unrecognized = "Ignoring event property, unrecognized name:";
        const std::string nameHint = "hint: Custom property names should begin 'u/' or 'user/'.";
        // The same rule holds for addresses: "/u/trigger" is accepted, "/u/" is not. Matching is
        // case-sensitive, so "/Note/on" is unknown.
        const std::string badAddress = "Ignoring event, unrecognized address:";
        const std::string addressHint = "hint: Custom addresses should begin '/u/' or '/user/'.";
        struct Case
        {
            const char* table;
            const char* event;
            Lines lines;
        };
        // A fault in a property costs only that property, while a bad address or a value that is
        // not a table yields no event at all. Fields left out take defaults: note 60, velocity
        // 0.5, variation 0, voice 0, fade time 0.01. A missing midiNote or shared pitch value is
        // reported, a missing velocity is not. Halves round to the even number, so 60.5 becomes 60
        // and 61.5 becomes 62.
        const Case cases[] = {
            { "{ address = '/note/on', midiNote = 64 }", "noteOn 0 64 0.5 0", {} },
            { "{ address = '/note/on' }",
              "noteOn 0 60 0.5 0",
              { script, "Missing expected event property: ", "midiNote" } },
            { "{ address = '/note/on', midiNote = 60.5 }", "noteOn 0 60 0.5 0", { script, rounded } },
            { "{ address = '/note/on', midiNote = 61.5 }", "noteOn 0 62 0.5 0", { script, rounded } },
            { "{ address = '/note/on', midiNote = 'C4' }",
              "noteOn 0 60 0.5 0",
              { script, invalid, "string", script, invalid, "string" } },
            { "{ address = '/note/on', midiNote = 60, velocity = 'loud' }",
              "noteOn 0 60 0.5 0",
              { script, invalid, "string" } },
            { "{ address = '/shared/pitch' }",
              "sharedPitch 0",
              { script, "Missing expected event property: ", "value" } },
            { "{ address = '/voice/pitch', value = 0.25 }", "voicePitch 0.25", {} },
            { "{ address = '/voice/pitch', value = 0.25, voiceId = 3 }", "voicePitch 0.25 voice 3", {} },
            { "{ address = '/shared/controller', value = 0.5, index = 7 }", "sharedController 0.5 7", {} },
            { "{ address = '/voice/off', voiceId = 2 }", "voiceOff 2 0.01", {} },
            { "{ address = '/note/off', midiNote = 61, velocity = 0.25 }", "noteOff 0 61 0.25", {} },
            { "{ address = '/allOff/notes' }", "allNotesOff", {} },
            { "{ address = '/note/on', midiNote = 60, ['u/bend'] = 2 }", "noteOn 0 60 0.5 0 [u/bend=2]", {} },
            { "{ address = '/note/on', midiNote = 60, flag = 1 }",
              "noteOn 0 60 0.5 0",
              { script, unrecognized, "flag", nameHint } },
            { "{ address = '/note/on', midiNote = 60, ['u/'] = 1 }",
              "noteOn 0 60 0.5 0",
              { script, unrecognized, "u/", nameHint } },
            { "{ address = '/note/on', midiNote = 60, ['user/'] = 1 }",
              "noteOn 0 60 0.5 0",
              { script, unrecognized, "user/", nameHint } },
            { "{ address = '/u/trigger', amount = 3 }", "custom /u/trigger [amount=3]", {} },
            { "{ address = '/user/x', voiceId = 4 }", "custom /user/x voice 4", {} },
            { "{ address = '/u/' }", "none", { script, badAddress, "/u/", addressHint } },
            { "{ address = '/user/' }", "none", { script, badAddress, "/user/", addressHint } },
            { "{ address = '/allOff/sounds' }", "none", { script, badAddress, "/allOff/sounds", addressHint } },
            { "{ address = '/Note/on' }", "none", { script, badAddress, "/Note/on", addressHint } },
            { "{ address = 5 }", "none", { script, "Ignoring event, invalid address type:", "number" } },
            { "{ midiNote = 60 }", "none", { script, "Ignoring event, invalid address type:", "lua_nil" } },
            { "5", "none", { script, "Ignoring event, invalid type:", "number" } },
            { "'/note/on'", "none", { script, "Ignoring event, invalid type:", "string" } },
            { "{ address = '/allOff/notes', 1 }",
              "allNotesOff",
              { script, "Ignoring event property, invalid key type: ", "number" } },
            // Beyond the 32-bit range an integer saturates, and says it was rounded.
            { "{ address = '/note/on', midiNote = 1e12 }", "noteOn 0 2147483647 0.5 0", { script, rounded } },
            { "{ address = '/note/on', midiNote = -1e12 }", "noteOn 0 -2147483648 0.5 0", { script, rounded } },
            // A number that is not finite is no value: the default, and the field's warning.
            { "{ address = '/note/on', midiNote = 0/0 }",
              "noteOn 0 60 0.5 0",
              { script, invalid, "number", script, invalid, "number" } },
            { "{ address = '/shared/pitch', value = math.huge }",
              "sharedPitch 0",
              { script, invalid, "number", script, invalid, "number" } },
            { "{ address = '/u/x', amount = -math.huge }", "custom /u/x", { script, invalid, "number" } },
        };
        for (const auto& c : cases)
        {
            // The lines are compared whole and in order, so an extra warning fails a case just as
            // a missing one does.
            const auto [event, lines] = read (c.table);
            EXPECT_EQ (event, c.event) << c.table;
            EXPECT_EQ (lines, c.lines) << c.table;
        }
    }

    TEST_F (EventLuaFormTest, EventsBecomeTablesThatReadBack)
    {
        // The list takes its storage from the view's event memory, and its names are interned
        // through the same view, as are the custom addresses below.
        Event::Properties properties { &view.getEventMemory() };
        properties.push_back ({ view.internString ("u/bend"), 2.0f });
        // The events cover both states of an optional voice: the pitch has none and must not come
        // back as voice 0, while the custom event carries voice 5. Each event pairs by index with
        // its text in the next array.
        const Event events[] = {
            Event (Event::NoteOn { 1, 64, 0.75f, 2 }, properties),
            Event (Event::VoicePitch { 0.25f, std::nullopt }),
            Event (Event::VoiceOff { 3, 0.5f }),
            Event (Event::Custom { view.internString ("/u/trigger"), 5 }, properties),
        };
        const char* expected[] = { "noteOn 1 64 0.75 2 [u/bend=2]", "voicePitch 0.25", "voiceOff 3 0.5",
                                   "custom /u/trigger voice 5 [u/bend=2]" };
        lua_State* L = state();
        for (std::size_t i = 0; i < std::size (events); ++i)
        {
            const lua::StackGuard guard (L);
            form.push (L, events[i]);
            // The table is still on top of the stack from the push, so the form reads its own
            // output with no Lua code in between.
            const auto back = form.read (L, -1);
            ASSERT_TRUE (back.has_value()) << expected[i];
            EXPECT_EQ (describe (*back), expected[i]);
        }
        // Silence matters as much as the values: a field pushed under a name or type that reading
        // does not accept would leave a warning here.
        EXPECT_EQ (fixture.takeLines(), std::vector<std::string> {});
    }

    TEST_F (EventLuaFormTest, AllSoundsOffGoesOutAsUnknownWithItsPropertiesOnly)
    {
        Event::Properties properties { &view.getEventMemory() };
        properties.push_back ({ view.internString ("u/why"), 1.0f });
        lua_State* L = state();
        const lua::StackGuard guard (L);
        // All sounds off has no address that reading accepts, as the "/allOff/sounds" case shows,
        // so the round trip is not used and Lua inspects the table instead.
        form.push (L, Event (Event::AllSoundsOff {}, properties));
        lua_setglobal (L, "sent");
        // The count of 2 covers the address and "u/why", so no further field may be added. The
        // property prints as 1.0, not 1, because it arrives as a Lua float.
        EXPECT_EQ (test::evalLua (L, "local n = 0 for _ in pairs (sent) do n = n + 1 end "
                                     "return sent.address .. ' ' .. sent['u/why'] .. ' ' .. n")
                       .as<std::string>(),
                   "unknown 1.0 2");
        // The voice of a voice event without one stays absent.
        form.push (L, Event (Event::VoicePitch { 0.5f, std::nullopt }));
        lua_setglobal (L, "sent");
        // If voiceId were set, the expression would give false instead of the type name, so one
        // comparison checks both the absent voice and the float value.
        EXPECT_EQ (test::evalLua (L, "return sent.voiceId == nil and math.type (sent.value)").as<std::string>(),
                   "float");
    }
} // namespace
} // namespace tolvin
