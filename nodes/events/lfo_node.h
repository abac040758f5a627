#pragma once

#include "dsp/blocks/envelope_generator.h"
#include "engine/audio_processor_node.h"
#include "engine/note_processor.h"

#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

namespace tolvin
{
/** A low-frequency oscillator written twice, "bipolar" (−1 to 1) and
    "unipolar" (0 to 1): six waveforms over a period in seconds, hertz or
    beats, running freely ("free"), locked to the host's transport ("host":
    the phase is taken from the position whenever the transport jumps or the
    tempo, playing state, period or mode changes) or restarted by each note
    ("note"). A fade-in of "delay" and "attack" seconds restarts with each
    note and each change of mode to "free" or "host"; after a prepare it is
    Idle, so with a delay or an attack the output rests (bipolar 0) until
    then. A tempo that is not above 0 or not finite stands the phase still. */
class LFO final : public AudioProcessorNode, private NoteProcessor<LFO>
{
public:
    static constexpr std::string_view typeName = "LFO";

    explicit LFO (const DataTree& tree);

    void prepare (double sampleRate, int maxBlockSize) override;
    void reset() override;
    void process (const BlockContext& context) override;

    /** Restarts the "random" waveform's generator from the seed (1 in place of
        0) and draws its held value. The node seeds it from the random device;
        tests give their own. */
    void seedRandomSource (std::uint32_t seed) noexcept;

private:
    friend NoteProcessor;
    void renderSegment (std::int32_t first, std::int32_t count) noexcept;
    void startNote (const Event::NoteOn& note) noexcept;
    void changeNote (const Event::NoteOn& note) noexcept;
    void endNote() noexcept;

    /** The fade-in from 0, unless the new mode is "note". */
    void modeChanged();
    /** The increment, and in host mode while playing the phase, from the period and the transport. */
    void recompute() noexcept;
    void drawRandomValue() noexcept;
    /** Turns the phases written into the segment into the waveform, in place. */
    void shapeSegment (float* samples, std::int32_t count) noexcept;

    EventsInput eventsIn { ids::eventsIn };
    AudioOutput unipolar { ids::unipolar, ChannelLayout::mono };
    AudioOutput bipolar { ids::bipolar, ChannelLayout::mono };
    ChoiceParameterOptionalCallback<0> waveform;
    ChoiceParameterOptionalCallback<0> unit;
    ChoiceParameterOptionalCallback<1> mode;
    NumberParameter<double> seconds, hertz, beats, delay, attack;

    // In double precision: single-precision steps of 1/48000 drift a 1 Hz period by 30 samples.
    double phaseIncrement = 0.0;
    double phase = 0.0;

    struct Transport
    {
        double timeInSeconds = 0.0;
        double ppqPosition = 0.0;
        std::int64_t timeInSamples = 0;
        double bpm = 0.0;
        bool isPlaying = false;
    };
    Transport transport;
    bool transportValid = false;
    std::int64_t expectedSamplePosition = 0;

    bool periodInBeats = false;
    double period = 1.0;
    double sampleRate = 1.0;
    bool hostSync = false;

    std::minstd_rand randomSource;
    float lastPhase = 0.0f;
    float randomValue = 0.0f;

    dsp::EnvelopeGenerator fadeIn;
    std::vector<float> fadeInBuffer;
    bool fadesIn = false;
};
} // namespace tolvin
