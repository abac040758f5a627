/*
 * Turns note events into an envelope signal by driving an envelope generator. The note processor
 * calls back into startNote, endNote and renderSegment while process walks the block's events. Two
 * flags collected on the way, triggered and quietBlock, let getFinishedState tell a played-out
 * envelope from one that has not begun.
 */
#include "nodes/events/envelope_node.h"

#include <cmath>

namespace tolvin
{
Envelope::Envelope (const DataTree& tree)
    : parameters (tree, -1.0, 0.0), pickupMode (ids::triggerPickupModeEnabled, 0, 1, tree, 0),
      loopMode (ids::loopModeEnabled, 0, 1, tree, 0)
{
    addPort (eventsIn);
    parameters.addTo (*this);
    addPort (audioOut);
}

int Envelope::getFinishedState()
{
    // Being Idle now is not enough, as the release may have ended within this block, whose earlier
    // samples still sound.
    return triggered && quietBlock && generator.getStage() == dsp::EnvelopeGenerator::Stage::idle ? finished
                                                                                                  : stillSounding;
}

void Envelope::prepare (double sampleRate, int)
{
    generator.setSampleRate (sampleRate);
}

void Envelope::readSettings (bool atBlockEnd) noexcept
{
    parameters.applyTo (generator, atBlockEnd);
    generator.setPickup (pickupMode.getValue() != 0);
    generator.setLoop (loopMode.getValue() != 0);
}

void Envelope::initialise()
{
    readSettings (false);
    forgetHeldNote();
    generator.stop();
    // A reused envelope must not count as finished before its next note.
    triggered = false;
}

void Envelope::process (const BlockContext& context)
{
    readSettings (true);
    if (context.numSamples <= 0)
        return;
    // Starts true and is only ever lowered by the segments, so one sounding segment settles it for
    // the block.
    quietBlock = true;
    processNoteEvents (eventsIn.getSourceEvents(), context.numSamples);
    // A level that went non-finite (a modulation fed NaN) starts again from Idle.
    if (! std::isfinite (generator.getCurrentLevel()))
        generator.stop();
}

void Envelope::renderSegment (std::int32_t first, std::int32_t count) noexcept
{
    // Idle renders zeros and stays: a block whose every segment starts Idle is silent.
    quietBlock = quietBlock && generator.getStage() == dsp::EnvelopeGenerator::Stage::idle;
    generator.render (audioOut.getWritePointer (0) + first, count);
}

void Envelope::startNote (const Event::NoteOn&) noexcept
{
    triggered = true;
    generator.trigger();
}

// A legato note leaves the running envelope as it is.
void Envelope::changeNote (const Event::NoteOn&) noexcept {}

void Envelope::endNote() noexcept
{
    generator.startRelease();
}
} // namespace tolvin
