#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace tolvin
{
/** One event of a block: what it says (one of fourteen kinds, told apart by
    their index), extra named numbers, and its sample offset in the block.
    Copies keep the memory resource of the source's property list, so an
    event copied on the processing thread stays on the engine's memory. */
class Event
{
public:
    struct NoteOn
    {
        std::int32_t voiceId = 0;
        std::int32_t midiNote = 0;
        float velocity = 0.0f;
        std::int32_t variation = 0;
    };
    struct NoteOff
    {
        std::int32_t voiceId = 0;
        std::int32_t midiNote = 0;
        float velocity = 0.0f;
    };
    struct VoiceOn
    {
        std::int32_t voiceId = 0;
    };
    struct VoiceOff
    {
        std::int32_t voiceId = 0;
        float fadeTime = 0.0f;
    };
    struct SharedPitch
    {
        float value = 0.0f;
    };
    struct SharedPressure
    {
        float value = 0.0f;
    };
    struct SharedController
    {
        float value = 0.0f;
        std::int32_t index = 0;
    };
    struct SharedSustain
    {
        float value = 0.0f;
    };
    struct VoicePitch
    {
        float value = 0.0f;
        std::optional<std::int32_t> voiceId;
    };
    struct VoicePressure
    {
        float value = 0.0f;
        std::optional<std::int32_t> voiceId;
    };
    struct VoiceController
    {
        float value = 0.0f;
        std::int32_t index = 0;
        std::optional<std::int32_t> voiceId;
    };
    struct AllNotesOff
    {
    };
    struct AllSoundsOff
    {
    };
    struct Custom
    {
        /** A text of the engine's string pool, compared by pointer. */
        const char* address = nullptr;
        std::optional<std::int32_t> voiceId;
    };

    /** The kinds in index order: the variant's index is the kind index. */
    using Data =
        std::variant<NoteOn, NoteOff, VoiceOn, VoiceOff, SharedPitch, SharedPressure, SharedController, SharedSustain,
                     VoicePitch, VoicePressure, VoiceController, AllNotesOff, AllSoundsOff, Custom>;

    static constexpr std::size_t numKinds = std::variant_size_v<Data>;
    /** The index of a kind, as Data holds it. */
    template <typename Kind>
    static constexpr std::size_t kindIndex = Data (Kind {}).index();

    /** The address texts of the built-in kinds, by kind index (Custom has none). */
    static constexpr std::array<std::string_view, numKinds - 1> builtInAddresses {
        "/note/on",          "/note/off",          "/voice/on",       "/voice/off",   "/shared/pitch",
        "/shared/pressure",  "/shared/controller", "/shared/sustain", "/voice/pitch", "/voice/pressure",
        "/voice/controller", "/allOff/notes",      "/allOff/sounds"
    };

    /** A named number of an event. */
    struct CustomProperty
    {
        /** A text of the engine's string pool, compared by pointer. */
        const char* name = nullptr;
        float value = 0.0f;
    };
    using Properties = std::pmr::vector<CustomProperty>;

    /** An event of that kind taking over the list; its time is 0 until the caller sets it. */
    explicit Event (Data kindData, Properties customProperties = Properties {}) noexcept
        : data (kindData), properties (std::move (customProperties))
    {
    }

    /** Copies the kind, the time and the properties, the list on the source list's
        resource; throws what that resource throws when it cannot serve the list. */
    Event (const Event& other)
        : data (other.data), properties (other.properties, other.properties.get_allocator()), time (other.time)
    {
    }
    Event (Event&&) noexcept = default;
    Event& operator= (const Event&) = default;
    Event& operator= (Event&&) = default;

    /** The kind index, 0 to 13. */
    std::size_t getKind() const noexcept { return data.index(); }

    /** The kind's fields, or null when the event is of another kind. */
    template <typename Kind>
    const Kind* as() const noexcept
    {
        return std::get_if<Kind> (&data);
    }

    Data data;
    Properties properties;
    /** The sample offset in the current block, 0 for its first sample. */
    std::int32_t time = 0;
};
} // namespace tolvin
