#pragma once

#include "engine/event.h"

#include <optional>
#include <string_view>

namespace tolvin
{
struct EngineEnvironmentView;

/** Reads one number out of an event by property name: a built-in field of
    the kinds that have it ("voiceId", "midiNote", "velocity", "variation",
    "fadeTime", "value", "index"), else the first custom property of that
    interned name. Made empty it reads nothing. */
class EventProperty
{
public:
    EventProperty() noexcept = default;

    /** The reader of the name, interned through the view (throws std::bad_alloc
        when the pool cannot take it). */
    EventProperty (std::string_view name, const EngineEnvironmentView& environment);

    /** The event's value of the property, int32 fields as floats; nothing when
        the event has neither the field nor such a custom property. The absent
        voiceId of the kinds where it is optional is nothing, without looking
        at the custom properties. */
    std::optional<float> read (const Event& event) const noexcept;

    /** Whether the reader was made for a name. */
    bool isValid() const noexcept { return name != nullptr; }

    /** The built-in fields; custom for every other name. */
    enum class Field
    {
        voiceId,
        midiNote,
        velocity,
        variation,
        fadeTime,
        value,
        index,
        custom
    };

private:
    const char* name = nullptr;
    Field field = Field::custom;
};
} // namespace tolvin
