/*
 * Reads one named number out of an event as a float. The constructor resolves the name once, to a
 * field code and an interned pointer. For a built-in field, read lets FieldReader look in the
 * event's kind; if that kind lacks the field, or the name is not built in, it searches the event's
 * custom properties by pointer. A name such as "velocity" can therefore still find a custom
 * property on a kind without that field.
 */
#include "engine/event_property.h"

#include "engine/engine_environment_view.h"

#include <array>
#include <utility>

namespace tolvin
{
namespace
{
    using Field = EventProperty::Field;

    constexpr std::array<std::pair<std::string_view, Field>, 7> builtInFields { {
        { "voiceId", Field::voiceId },
        { "midiNote", Field::midiNote },
        { "velocity", Field::velocity },
        { "variation", Field::variation },
        { "fadeTime", Field::fadeTime },
        { "value", Field::value },
        { "index", Field::index },
    } };

    // The comparison is exact, so "Velocity" is not the built-in field and becomes Field::custom.
    Field findField (std::string_view name) noexcept
    {
        for (const auto& [text, field] : builtInFields)
            if (text == name)
                return field;
        return Field::custom;
    }

    /** What the field reads in a kind: nothing for a kind without it (the
        custom properties are searched then), an empty optional inside one
        for an absent optional voiceId (nothing, with no search). */
    struct FieldReader
    {
        // Two choices meet here: std::visit picks the overload by the event's kind, and this field
        // picks the member inside it.
        Field field;

        using Result = std::optional<std::optional<float>>;

        // Whole numbers above 16777216 may be rounded, as a float holds 24 significant bits:
        // 16777217 reads as 16777216.
        static Result of (std::int32_t number) noexcept { return std::optional<float> (static_cast<float> (number)); }
        static Result of (float number) noexcept { return std::optional<float> (number); }
        static Result of (const std::optional<std::int32_t>& number) noexcept
        {
            // The outer optional must be filled while the inner one is empty. Returning {} would
            // mean that the kind has no such field and would start the search of the custom
            // properties.
            return number.has_value() ? of (*number) : Result (std::optional<float>());
        }

        Result operator() (const Event::NoteOn& e) const noexcept
        {
            switch (field)
            {
                case Field::voiceId: return of (e.voiceId);
                case Field::midiNote: return of (e.midiNote);
                case Field::velocity: return of (e.velocity);
                case Field::variation: return of (e.variation);
                // An empty outer result: a NoteOn has no fadeTime, for example, so read goes on to
                // the custom properties.
                default: return {};
            }
        }
        Result operator() (const Event::NoteOff& e) const noexcept
        {
            switch (field)
            {
                case Field::voiceId: return of (e.voiceId);
                case Field::midiNote: return of (e.midiNote);
                case Field::velocity: return of (e.velocity);
                default: return {};
            }
        }
        Result operator() (const Event::VoiceOn& e) const noexcept
        {
            return field == Field::voiceId ? of (e.voiceId) : Result();
        }
        Result operator() (const Event::VoiceOff& e) const noexcept
        {
            switch (field)
            {
                case Field::voiceId: return of (e.voiceId);
                case Field::fadeTime: return of (e.fadeTime);
                default: return {};
            }
        }
        // One overload serves the three kinds whose only field is a value; the constraint keeps it
        // from taking other kinds.
        template <typename Shared>
        requires std::is_same_v<Shared, Event::SharedPitch> || std::is_same_v<
            Shared, Event::SharedPressure> || std::is_same_v<Shared, Event::SharedSustain>
            Result operator() (const Shared& e) const noexcept
        {
            return field == Field::value ? of (e.value) : Result();
        }
        Result operator() (const Event::SharedController& e) const noexcept
        {
            switch (field)
            {
                case Field::value: return of (e.value);
                case Field::index: return of (e.index);
                default: return {};
            }
        }
        template <typename PerVoice>
        requires std::is_same_v<PerVoice, Event::VoicePitch> || std::is_same_v<PerVoice, Event::VoicePressure>
            Result operator() (const PerVoice& e) const noexcept
        {
            switch (field)
            {
                case Field::value: return of (e.value);
                // The voice is optional in these kinds, so this goes to the overload that tells an
                // absent voiceId from a missing field.
                case Field::voiceId: return of (e.voiceId);
                default: return {};
            }
        }
        Result operator() (const Event::VoiceController& e) const noexcept
        {
            switch (field)
            {
                case Field::value: return of (e.value);
                case Field::index: return of (e.index);
                case Field::voiceId: return of (e.voiceId);
                default: return {};
            }
        }
        Result operator() (const Event::Custom& e) const noexcept
        {
            // The address is not a number and cannot be read here; a "value" asked of a custom
            // event comes from its property list.
            return field == Field::voiceId ? of (e.voiceId) : Result();
        }
        template <typename AllOff>
        requires std::is_same_v<AllOff, Event::AllNotesOff> || std::is_same_v<AllOff, Event::AllSoundsOff>
            Result operator() (const AllOff&) const noexcept
        {
            return {};
        }
    };
} // namespace

// The name is interned even when it is a built-in field, since the search of the custom properties
// compares pointers.
EventProperty::EventProperty (std::string_view propertyName, const EngineEnvironmentView& environment)
    : name (environment.internString (propertyName)), field (findField (propertyName))
{
}

std::optional<float> EventProperty::read (const Event& event) const noexcept
{
    // A null name would otherwise equal the name of a CustomProperty left at its default.
    if (name == nullptr)
        return {};

    // Only the outer optional is tested. A VoicePitch without a voice returns nothing at once for
    // "voiceId", even if a custom property has that name.
    if (field != Field::custom)
        if (const auto fromField = std::visit (FieldReader { field }, event.data))
            return *fromField;

    // The first property with the name wins when the list holds it twice.
    for (const auto& property : event.properties)
        if (property.name == name)
            return property.value;
    return {};
}
} // namespace tolvin
