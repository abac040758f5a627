#pragma once

#include "engine/audio_processor_node.h"

namespace tolvin
{
/** The nine modulatable settings of the envelope nodes, "delay" to
    "releaseShape": times of 0 to 60 s (attack, decay and release 1 ms by
    default), a sustain of 0 to 1 (default 1) and three shapes whose range
    and default the node gives. */
class EnvelopeParameters
{
public:
    EnvelopeParameters (const DataTree& tree, double lowestShape, double defaultShape);

    /** Registers the nine as ports of the node, in their order. */
    void addTo (AudioProcessorNode& node);

    /** Hands the values, at the block's start or end, to a generator with
        the setters of dsp::EnvelopeGenerator. */
    template <typename Generator>
    void applyTo (Generator& generator, bool atBlockEnd) const noexcept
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
    }

private:
    ModParameter delay, attack, hold, decay, sustain, release, attackShape, decayShape, releaseShape;
};
} // namespace tolvin
