/*
 * Renders a note-driven envelope into the first channel of audioOut and, in the amp variant,
 * multiplies the input by it. process takes the settings, resets the per-block state and passes
 * the note events to processNoteEvents, which works through startNote, endNote and renderSegment.
 * renderSegment also notes whether the block stayed Idle, for getFinishedState, and whether one
 * level filled it, for finishBlock. finishBlock comes last because it needs the whole envelope in
 * channel 0.
 */
#include "nodes/events/exponential_envelope_nodes.h"

#include <algorithm>
#include <cmath>

namespace tolvin
{
namespace detail
{
    template <typename Final>
    ExponentialEnvelopeBase<Final>::ExponentialEnvelopeBase (const DataTree& tree)
        : parameters (tree, 0.0, 0.5), loopMode (ids::loopModeEnabled, 0, 1, tree, 0),
          legacyMode (ids::legacyModeEnabled, 0, 1, tree, 1)
    {
        addPort (eventsIn);
        parameters.addTo (*this);
        addPorts (audioIn, audioOut);
    }

    // quietBlock holds only if each segment began Idle, so an envelope that dies away in mid-block
    // still counts as sounding until a further block has passed. Before the first note triggered
    // is false, so a waiting node is not reported as finished.
    template <typename Final>
    int ExponentialEnvelopeBase<Final>::getFinishedState()
    {
        return triggered && quietBlock && generator.getStage() == dsp::ExponentialEnvelopeGenerator::Stage::idle
                   ? finished
                   : stillSounding;
    }

    template <typename Final>
    void ExponentialEnvelopeBase<Final>::prepare (double sampleRate, int)
    {
        generator.prepare (static_cast<float> (sampleRate));
    }

    template <typename Final>
    void ExponentialEnvelopeBase<Final>::readSettings (bool atBlockEnd) noexcept
    {
        parameters.applyTo (generator, atBlockEnd);
        generator.setLoop (loopMode.getValue() != 0);
        generator.setLegacy (legacyMode.getValue() != 0);
    }

    template <typename Final>
    void ExponentialEnvelopeBase<Final>::initialise()
    {
        readSettings (false);
        generator.stop();
        this->forgetHeldNote();
        triggered = false;
    }

    template <typename Final>
    void ExponentialEnvelopeBase<Final>::process (const BlockContext& context)
    {
        readSettings (true);
        if (context.numSamples <= 0)
            return;
        // Set before processNoteEvents, because renderSegment relies on them; quietBlock starts
        // true since a segment can only lower it.
        blockLength = context.numSamples;
        constantLevel.reset();
        quietBlock = true;
        this->processNoteEvents (eventsIn.getSourceEvents(), context.numSamples);
        // A level that went non-finite (a modulation fed NaN) starts again from Idle.
        if (! std::isfinite (generator.getLevel()))
            generator.stop();
        static_cast<Final&> (*this).finishBlock (context.numSamples, constantLevel);
    }

    template <typename Final>
    void ExponentialEnvelopeBase<Final>::renderSegment (std::int32_t first, std::int32_t count) noexcept
    {
        // Idle and Sustain fill their segment with one level and stay.
        using Stage = dsp::ExponentialEnvelopeGenerator::Stage;
        quietBlock = quietBlock && generator.getStage() == Stage::idle;
        // Only an unsplit block can hold one level: segments of 100 and 412 samples in a block of
        // 512 leave constantLevel empty.
        if (first == 0 && count == blockLength)
            if (const auto stage = generator.getStage(); stage == Stage::idle || stage == Stage::sustain)
                constantLevel = stage == Stage::idle ? 0.0f : generator.getSustainLevel();
        // Rendered even when constantLevel is set, since ExponentialEnvelope has no other step
        // that writes its output.
        generator.render (audioOut.getWritePointer (0) + first, count);
    }

    template <typename Final>
    void ExponentialEnvelopeBase<Final>::startNote (const Event::NoteOn&) noexcept
    {
        triggered = true;
        generator.start();
    }

    template <typename Final>
    void ExponentialEnvelopeBase<Final>::changeNote (const Event::NoteOn&) noexcept
    {
    }

    template <typename Final>
    void ExponentialEnvelopeBase<Final>::endNote() noexcept
    {
        generator.startRelease();
    }

    // The template's members are defined in this .cpp, so each Final has to be instantiated here;
    // a further one without its line would fail to link.
    template class ExponentialEnvelopeBase<ExponentialEnvelope>;
    template class ExponentialEnvelopeBase<ExponentialEnvelopeAmp>;
} // namespace detail

void ExponentialEnvelopeAmp::finishBlock (std::int32_t numSamples, std::optional<float> constantLevel) noexcept
{
    if (numSamples <= 0)
        return;
    // An empty constantLevel compares unequal to 0, so a moving envelope goes on to the
    // multiplication below.
    if (audioIn.isSilent() || constantLevel == 0.0f)
    {
        audioOut.setSilent();
        return;
    }

    const auto channels = audioOut.getNumChannels();
    const auto length = std::min (numSamples, static_cast<std::int32_t> (audioIn.getNumSamples()));
    // At least 1, so that the modulo below never divides by zero; with a mono input c % 1 is 0 and
    // each output channel reads channel 0.
    const auto inputChannels = std::max (audioIn.getNumChannels(), std::size_t { 1 });
    if (constantLevel.has_value())
    {
        for (std::size_t c = 0; c < channels; ++c)
            juce::FloatVectorOperations::multiply (audioOut.getWritePointer (c),
                                                   audioIn.getReadPointer (c % inputChannels), *constantLevel, length);
        return;
    }

    // The envelope is copied before the loop, whose first pass multiplies channel 0 in place and
    // so overwrites it.
    if (channels > 1)
        juce::FloatVectorOperations::copy (audioOut.getWritePointer (1), audioOut.getReadPointer (0), numSamples);
    for (std::size_t c = 0; c < channels; ++c)
        juce::FloatVectorOperations::multiply (audioOut.getWritePointer (c), audioIn.getReadPointer (c % inputChannels),
                                               length);
}
} // namespace tolvin
