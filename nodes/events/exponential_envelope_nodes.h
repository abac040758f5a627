#pragma once

#include "dsp/blocks/exponential_envelope_generator.h"
#include "engine/audio_processor_node.h"
#include "engine/note_processor.h"
#include "nodes/events/envelope_parameters.h"

#include <optional>
#include <string_view>

namespace tolvin
{
namespace detail
{
    /** What the two exponential envelopes share: the settings, the notes of
        "eventsIn" (a note on starts from level 0, the held note's off
        releases) and the envelope rendered into the first channel of
        "audioOut"; Final finishes the block (finishBlock (numSamples,
        constantLevel), the level when the whole block held one, else
        nothing) and
        gives the output's layout (outputLayout()). Finished once a triggered
        envelope was Idle for a whole block, while its key is still down too. */
    template <typename Final>
    class ExponentialEnvelopeBase : public AudioProcessorNode, private NoteProcessor<ExponentialEnvelopeBase<Final>>
    {
    public:
        explicit ExponentialEnvelopeBase (const DataTree& tree);

        int getFinishedState() override;
        void prepare (double sampleRate, int maxBlockSize) override;
        void initialise() override;
        void process (const BlockContext& context) override;

    protected:
        AudioInput audioIn { ids::audioIn };
        AudioOutput audioOut { ids::audioOut, [this] { return static_cast<Final&> (*this).outputLayout(); } };

    private:
        friend NoteProcessor<ExponentialEnvelopeBase>;
        void renderSegment (std::int32_t first, std::int32_t count) noexcept;
        void startNote (const Event::NoteOn& note) noexcept;
        void changeNote (const Event::NoteOn& note) noexcept;
        void endNote() noexcept;

        /** Hands the settings to the generator, at the block's start or end. */
        void readSettings (bool atBlockEnd) noexcept;

        EventsInput eventsIn { ids::eventsIn };
        std::int32_t blockLength = 0;
        std::optional<float> constantLevel;
        bool quietBlock = false;
        EnvelopeParameters parameters;
        NumberParameter<int> loopMode;
        NumberParameter<int> legacyMode;
        dsp::ExponentialEnvelopeGenerator generator;
        bool triggered = false;
    };
} // namespace detail

/** The exponential envelope as a mono control signal; its "audioIn" is not read. */
class ExponentialEnvelope final : public detail::ExponentialEnvelopeBase<ExponentialEnvelope>
{
public:
    static constexpr std::string_view typeName = "ExponentialEnvelope";

    explicit ExponentialEnvelope (const DataTree& tree) : ExponentialEnvelopeBase (tree) {}

    ChannelLayout outputLayout() const noexcept { return ChannelLayout::mono; }
    void finishBlock (std::int32_t, std::optional<float>) noexcept {}
};

/** "audioIn" times the exponential envelope, channel by channel: stereo for a stereo input, else mono. */
class ExponentialEnvelopeAmp final : public detail::ExponentialEnvelopeBase<ExponentialEnvelopeAmp>
{
public:
    static constexpr std::string_view typeName = "ExponentialEnvelopeAmp";

    explicit ExponentialEnvelopeAmp (const DataTree& tree) : ExponentialEnvelopeBase (tree) {}

    ChannelLayout outputLayout() { return getInputsLayout(); }
    void finishBlock (std::int32_t numSamples, std::optional<float> constantLevel) noexcept;
};
} // namespace tolvin
