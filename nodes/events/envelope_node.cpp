#include "nodes/events/envelope_node.h"

#include <cmath>

namespace tolvin
{
Envelope::Envelope (const DataTree& tree)
    : delay (ids::delay, 0.0, longestTime, tree, 0.0), attack (ids::attack, 0.0, longestTime, tree, 0.001),
      hold (ids::hold, 0.0, longestTime, tree, 0.0), decay (ids::decay, 0.0, longestTime, tree, 0.001),
      sustain (ids::sustain, 0.0, 1.0, tree, 1.0), release (ids::release, 0.0, longestTime, tree, 0.001),
      attackShape (ids::attackShape, -1.0, 1.0, tree, 0.0), decayShape (ids::decayShape, -1.0, 1.0, tree, 0.0),
      releaseShape (ids::releaseShape, -1.0, 1.0, tree, 0.0), pickupMode (ids::triggerPickupModeEnabled, 0, 1, tree, 0),
      loopMode (ids::loopModeEnabled, 0, 1, tree, 0)
{
    addPorts (eventsIn, delay, attack, hold, decay, sustain, release, attackShape, decayShape, releaseShape, audioOut);
}

int Envelope::getFinishedState()
{
    return triggered && quietBlock && generator.getStage() == dsp::EnvelopeGenerator::Stage::idle ? finished
                                                                                                  : stillSounding;
}

void Envelope::prepare (double sampleRate, int)
{
    generator.setSampleRate (sampleRate);
}

void Envelope::readSettings (bool atBlockEnd) noexcept
{
    const auto read = [atBlockEnd] (const ModParameter& parameter)
    { return atBlockEnd ? parameter.getValueAtBlockEnd() : parameter.getValueAtBlockStart(); };

    generator.setDelayTime (read (delay));
    generator.setAttackTime (read (attack));
    generator.setHoldTime (read (hold));
    generator.setDecayTime (read (decay));
    generator.setReleaseTime (read (release));
    generator.setSustainLevel (read (sustain));
    generator.setShapes (read (attackShape), read (decayShape), read (releaseShape));
    generator.setPickup (pickupMode.getValue() != 0);
    generator.setLoop (loopMode.getValue() != 0);
}

void Envelope::initialise()
{
    readSettings (false);
    forgetHeldNote();
    generator.stop();
    triggered = false;
}

void Envelope::process (const BlockContext& context)
{
    readSettings (true);
    if (context.numSamples <= 0)
        return;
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

void Envelope::changeNote (const Event::NoteOn&) noexcept {}

void Envelope::endNote() noexcept
{
    generator.startRelease();
}
} // namespace tolvin
