/*
 * Builds the nine envelope settings from the tree and registers them as ports of the node that
 * owns them.
 */
#include "nodes/events/envelope_parameters.h"

namespace tolvin
{
namespace
{
    constexpr double longestTime = 60.0;
    // At 48 kHz this is 48 samples, so an attack left at its default still rises over a short
    // slope.
    constexpr double defaultTime = 0.001;
} // namespace

// Both shape arguments apply to all three shapes, whose upper bound stays 1. Envelope passes -1
// and 0, which gives a range of -1 to 1 around a default of 0.
EnvelopeParameters::EnvelopeParameters (const DataTree& tree, double lowestShape, double defaultShape)
    : delay (ids::delay, 0.0, longestTime, tree, 0.0), attack (ids::attack, 0.0, longestTime, tree, defaultTime),
      hold (ids::hold, 0.0, longestTime, tree, 0.0), decay (ids::decay, 0.0, longestTime, tree, defaultTime),
      sustain (ids::sustain, 0.0, 1.0, tree, 1.0), release (ids::release, 0.0, longestTime, tree, defaultTime),
      attackShape (ids::attackShape, lowestShape, 1.0, tree, defaultShape),
      decayShape (ids::decayShape, lowestShape, 1.0, tree, defaultShape),
      releaseShape (ids::releaseShape, lowestShape, 1.0, tree, defaultShape)
{
}

void EnvelopeParameters::addTo (AudioProcessorNode& node)
{
    node.addPorts (delay, attack, hold, decay, sustain, release, attackShape, decayShape, releaseShape);
}
} // namespace tolvin
