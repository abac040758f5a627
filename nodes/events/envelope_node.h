#pragma once

#include "dsp/blocks/envelope_generator.h"
#include "engine/audio_processor_node.h"
#include "engine/note_processor.h"
#include "nodes/events/envelope_parameters.h"

#include <string_view>

namespace tolvin
{
/** A delay, attack, hold, decay, sustain, release envelope played by the
    notes of "eventsIn" (one held note, legato notes do not retrigger): a
    note on starts it from the Delay, the held note's off releases it, and
    it is finished once a triggered envelope was Idle for a whole block (the
    block in which its release ends still sounds). Modulated
    settings are taken at each block's end; an attack, hold, decay or
    release set to 0 while it runs moves the envelope on at that block. */
class Envelope final : public AudioProcessorNode, private NoteProcessor<Envelope>
{
public:
    static constexpr std::string_view typeName = "Envelope";

    explicit Envelope (const DataTree& tree);

    int getFinishedState() override;
    void prepare (double sampleRate, int maxBlockSize) override;
    void initialise() override;
    void process (const BlockContext& context) override;

private:
    friend NoteProcessor;
    void renderSegment (std::int32_t first, std::int32_t count) noexcept;
    void startNote (const Event::NoteOn& note) noexcept;
    void changeNote (const Event::NoteOn& note) noexcept;
    void endNote() noexcept;

    /** Hands the settings to the generator, at the block's start or end. */
    void readSettings (bool atBlockEnd) noexcept;

    EventsInput eventsIn { ids::eventsIn };
    EnvelopeParameters parameters;
    AudioOutput audioOut { ids::audioOut, ChannelLayout::mono };
    NumberParameter<int> pickupMode;
    NumberParameter<int> loopMode;
    dsp::EnvelopeGenerator generator;
    bool quietBlock = false;
    bool triggered = false;
};
} // namespace tolvin
