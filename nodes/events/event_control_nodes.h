#pragma once

#include "dsp/blocks/linear_ramp.h"
#include "engine/audio_processor_node.h"
#include "engine/event_address.h"
#include "engine/event_property.h"
#include "engine/node_type_table.h"
#include "nodes/events/events_processor.h"

#include <optional>
#include <string_view>

namespace tolvin
{
/** The frequency of the latest note on, 440 · 2^((note − 69) / 12) Hz from
    the event's sample on; 440 until the first. Notes are limited to 0…127. */
class FrequencyStream final : public AudioProcessorNode, private EventsProcessor<FrequencyStream, Event::NoteOn>
{
public:
    static constexpr std::string_view typeName = "FrequencyStream";

    explicit FrequencyStream (const DataTree& tree);

    void prepare (double sampleRate, int maxBlockSize) override;
    void reset() override;
    void process (const BlockContext& context) override;

private:
    friend EventsProcessor;
    void renderStretch (std::int32_t start, std::int32_t numSamples) noexcept;
    void applyEvent (const Event& event) noexcept;

    static constexpr float restingFrequency = 440.0f;

    EventsInput eventsIn { ids::eventsIn };
    AudioOutput audioOut { ids::audioOut, ChannelLayout::mono };
    float frequency = restingFrequency;
};

/** A gain from the velocity of the note on that starts a phrase, kept until
    the next phrase: v = 0 gives 0, else 1 − (1 − v²) · "sensitivity". */
class VolumeStream final : public AudioProcessorNode,
                           private EventsProcessor<VolumeStream, Event::NoteOn, Event::NoteOff>
{
public:
    static constexpr std::string_view typeName = "VolumeStream";

    explicit VolumeStream (const DataTree& tree);

    void prepare (double sampleRate, int maxBlockSize) override;
    void reset() override;
    void process (const BlockContext& context) override;

    /** The gain rule for a velocity and a sensitivity. */
    static float gainFor (float velocity, float sensitivity) noexcept;

private:
    friend EventsProcessor;
    void renderStretch (std::int32_t start, std::int32_t numSamples) noexcept;
    void applyEvent (const Event& event) noexcept;

    EventsInput eventsIn { ids::eventsIn };
    AudioOutput audioOut { ids::audioOut, ChannelLayout::mono };
    NumberParameter<double> sensitivityParameter;
    std::optional<Event::NoteOn> heldNote;
    float velocity = 0.0f;
    float sensitivity = 1.0f;
    float gain = 0.0f;
};

/** The latest pitch event's value (shared or per voice) times "range",
    ramped over about a millisecond. */
class FrequencyOffsetStream final
    : public AudioProcessorNode,
      private EventsProcessor<FrequencyOffsetStream, Event::SharedPitch, Event::VoicePitch>
{
public:
    static constexpr std::string_view typeName = "FrequencyOffsetStream";

    explicit FrequencyOffsetStream (const DataTree& tree);

    void prepare (double sampleRate, int maxBlockSize) override;
    void reset() override;
    void process (const BlockContext& context) override;

private:
    friend EventsProcessor;
    void renderStretch (std::int32_t start, std::int32_t numSamples) noexcept;
    void applyEvent (const Event& event) noexcept;

    static constexpr float rampSeconds = 0.001f;

    EventsInput eventsIn { ids::eventsIn };
    AudioOutput audioOut { ids::audioOut, ChannelLayout::mono };
    NumberParameter<double> range;
    dsp::LinearRamp offset;
};

/** A glide between successive notes, in note numbers: at each note on after
    a remembered one the output jumps to the distance from the previous
    pitch and ramps to 0 over "time" seconds; 0 otherwise. With
    "resetBetweenChords", releasing the remembered note forgets it. */
class GlideOffset final : public AudioProcessorNode, private EventsProcessor<GlideOffset, Event::NoteOn, Event::NoteOff>
{
public:
    static constexpr std::string_view typeName = "GlideOffset";

    explicit GlideOffset (const DataTree& tree);

    void prepare (double sampleRate, int maxBlockSize) override;
    void reset() override;
    void process (const BlockContext& context) override;

    /** The note a glide starts from, or nothing: open to a voice's owner,
        which may hand over the note played last on any voice. Processing thread. */
    const std::optional<Event::NoteOn>& getRememberedNote() const noexcept { return rememberedNote; }
    void setRememberedNote (const std::optional<Event::NoteOn>& note) noexcept { rememberedNote = note; }
    /** Whether a released note is forgotten. */
    bool resetsBetweenChords() const { return resetBetweenChords.getValue() != 0.0; }

private:
    friend EventsProcessor;
    void renderStretch (std::int32_t start, std::int32_t numSamples) noexcept;
    void applyEvent (const Event& event) noexcept;
    void takeTime (float seconds) noexcept;

    EventsInput eventsIn { ids::eventsIn };
    AudioOutput audioOut { ids::audioOut, ChannelLayout::mono };
    NumberParameter<double> time;
    NumberParameter<double> resetBetweenChords;
    std::optional<Event::NoteOn> rememberedNote;
    dsp::LinearRamp glide;
    float sampleRate = 0.0f;
    float lastTime = 0.0f;
};

/** A note that plays while "play" is 1: a note on of "note" when it starts,
    a note off when it stops or "note" changes (then the new note on), all at
    the block's first sample. */
class NoteGenerator final : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "NoteGenerator";

    /** Throws std::bad_alloc when the queue cannot be reserved. */
    explicit NoteGenerator (const NodeCreationArguments& arguments);

    void prepare (double sampleRate, int maxBlockSize) override;
    void reset() override;
    bool clearOutputEvents() override;
    void process (const BlockContext& context) override;

private:
    void emit (const Event::Data& data) noexcept;

    const EngineEnvironmentView view;
    EventQueue events;
    EventsOutput eventsOut { ids::eventsOut, &events };
    NumberParameter<int> note;
    NumberParameter<int> play;
    std::int32_t currentNote = 0;
    bool playing = false;
};

/** One property of the events its "address" selects, as a stepped signal:
    each selected event that has "property" sets the output from its sample on. */
class PropertyStream final : public AudioProcessorNode, private EventsProcessor<PropertyStream>
{
public:
    static constexpr std::string_view typeName = "PropertyStream";

    /** Logs, and works with the defaults, when "property" or "address" is unusable. */
    explicit PropertyStream (const NodeCreationArguments& arguments);

    void prepare (double sampleRate, int maxBlockSize) override;
    void reset() override;
    void process (const BlockContext& context) override;

private:
    friend EventsProcessor;
    void renderStretch (std::int32_t start, std::int32_t numSamples) noexcept;
    void applyEvent (const Event& event) noexcept;

    EventsInput eventsIn { ids::eventsIn };
    AudioOutput audioOut { ids::audioOut, ChannelLayout::mono };
    EventProperty reader;
    EventAddress pattern;
    float value = 0.0f;
};
} // namespace tolvin
