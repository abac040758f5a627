/*
 * Turns a JSON list of note entries into engine events sorted by time. For an entry, the sample is
 * checked first, then the address picks the kind of event, and a FieldReader visits that kind's
 * data to fill its fields from the entry. A fault comes back as text, which readJsonEntries
 * completes with the entry's position and the file's name. The first wrong entry ends the reading,
 * so a caller gets either a whole sorted list or one message.
 */
#include "tools/graph_run/graph_notes.h"

#include "engine/event_address.h"
#include "tools/graph_run/graph_events.h"
#include "tools/graph_run/json_entry_list.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace tolvin::graph_run
{
namespace
{
    /** Reads the entry's fields into an event's kind data; the first fault in words. */
    class FieldReader
    {
    public:
        // Keeps a reference, so the entry must outlive the reader.
        explicit FieldReader (const juce::var& entryToRead) : entry (entryToRead) {}

        // An absent field keeps the value the event was made with, and after a first fault nothing
        // more is read, so the message names the earliest wrong field. The range check comes
        // before the cast: 3000000000 is whole but above 2147483647, so it is a fault and not a
        // wrapped number.
        void whole (const char* name, std::int32_t& field)
        {
            if (! entry.hasProperty (name) || fault)
                return;
            const auto value = wholeNumber (entry[name]);
            if (! value || *value < std::numeric_limits<std::int32_t>::min()
                || *value > std::numeric_limits<std::int32_t>::max())
                fault = "has a \"" + juce::String (name) + "\" that is not a whole number: " + entry[name].toString();
            else
                field = static_cast<std::int32_t> (*value);
        }

        // Tells an absent field from one given as 0: absent leaves the optional as it was, while 0
        // sets it to 0. On a fault the field still gets 0, which does no harm because readNote
        // then drops the event.
        void optionalWhole (const char* name, std::optional<std::int32_t>& field)
        {
            if (! entry.hasProperty (name))
                return;
            std::int32_t value = 0;
            whole (name, value);
            field = value;
        }

        void number (const char* name, float& field)
        {
            if (! entry.hasProperty (name) || fault)
                return;
            // Texts and booleans are refused rather than converted, so "0.8" in quotes is a fault.
            const auto& value = entry[name];
            if (! (value.isInt() || value.isInt64() || value.isDouble()) || value.isBool())
                fault = "has a \"" + juce::String (name) + "\" that is not a number: " + value.toString();
            else
                field = static_cast<float> (static_cast<double> (value));
        }

        void operator() (Event::NoteOn& e)
        {
            whole ("voiceId", e.voiceId);
            whole ("midiNote", e.midiNote);
            number ("velocity", e.velocity);
            whole ("variation", e.variation);
        }
        void operator() (Event::NoteOff& e)
        {
            whole ("voiceId", e.voiceId);
            whole ("midiNote", e.midiNote);
            number ("velocity", e.velocity);
        }
        void operator() (Event::VoiceOn& e) { whole ("voiceId", e.voiceId); }
        void operator() (Event::VoiceOff& e)
        {
            whole ("voiceId", e.voiceId);
            number ("fadeTime", e.fadeTime);
        }
        void operator() (Event::SharedController& e)
        {
            number ("value", e.value);
            whole ("index", e.index);
        }
        void operator() (Event::VoiceController& e)
        {
            number ("value", e.value);
            whole ("index", e.index);
            optionalWhole ("voiceId", e.voiceId);
        }
        // Takes the kinds that have a value but no overload of their own; being constrained, it
        // wins over the catch-all below. The voiceId is read where the kind has one, and must be
        // an optional there.
        template <typename Kind>
        requires requires (Kind k) { k.value; }
        void operator() (Kind& e)
        {
            number ("value", e.value);
            if constexpr (requires { e.voiceId; })
                optionalWhole ("voiceId", e.voiceId);
        }
        // Kinds with no fields to read end here. A new kind whose fields are not covered above
        // would also land here and have them silently ignored.
        template <typename Kind>
        void operator() (Kind&)
        {
        }

        std::optional<juce::String> fault;

    private:
        const juce::var& entry;
    };

    /** The kind data of a built-in address, by kind index. */
    Event::Data makeKind (std::size_t kind)
    {
        // A variant's alternative is fixed at compile time, so the fold compares kind with every
        // index and emplaces the one that matches. The last alternative is left out of the
        // sequence, so kind must be below numKinds - 1; otherwise data stays empty and must not be
        // dereferenced.
        return [&]<std::size_t... index> (std::index_sequence<index...>)
        {
            std::optional<Event::Data> data;
            ((kind == index ? void (data.emplace (std::variant_alternative_t<index, Event::Data> {})) : void()), ...);
            return *data;
        }
        (std::make_index_sequence<Event::numKinds - 1>());
    }

    std::variant<Event, juce::String> readNote (const juce::var& entry, const Options& options)
    {
        if (! entry.isObject())
            return juce::String ("is not an object");
        const auto sample = readSample (entry, options);
        if (const auto* wrong = std::get_if<juce::String> (&sample))
            return *wrong;

        const auto& address = entry["address"];
        const auto* builtIn =
            address.isString() ? EventAddress::fromString (address.toString().toStdString()) : nullptr;
        if (builtIn == nullptr)
            return "has an unknown address: " + address.toString();

        // The position in builtInAddresses serves as the variant index, so that list and the
        // alternatives of Event::Data must keep the same order.
        const auto kind = static_cast<std::size_t> (
            std::ranges::find (Event::builtInAddresses, std::string_view (builtIn)) - Event::builtInAddresses.begin());
        Event event (makeKind (kind));
        FieldReader reader (entry);
        // The reader is passed as an lvalue, so the fault set during the visit can be read from it
        // afterwards.
        std::visit (reader, event.data);
        if (reader.fault)
            return *reader.fault;
        event.time = static_cast<std::int32_t> (std::get<juce::int64> (sample));
        return event;
    }
} // namespace

std::variant<std::vector<Event>, juce::String> readGraphNotes (const juce::File& file, const Options& options)
{
    auto events =
        readJsonEntries<Event> (file, "notes", [&] (const juce::var& entry) { return readNote (entry, options); });
    // The stable sort keeps file order among events at one sample, so a note off written before a
    // note on stays before it.
    if (auto* read = std::get_if<std::vector<Event>> (&events))
        std::ranges::stable_sort (*read, {}, &Event::time);
    return events;
}
} // namespace tolvin::graph_run
