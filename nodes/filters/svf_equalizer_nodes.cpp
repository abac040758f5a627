/*
 * Feeds the ports of two equaliser nodes into their filters. The section base supplies the filter,
 * the audio ports and the read helper; the classes here add the parameter ranges and hand each
 * value over in applyParameters, whose flag picks the start or the end of the block for all values
 * alike.
 */
#include "nodes/filters/svf_equalizer_nodes.h"

namespace tolvin::SVF
{
namespace
{
    constexpr double defaultFrequency = 1000.0;
    // In decibels, either way: a factor of 10000 in amplitude at the top and 0.0001 at the bottom.
    constexpr double gainLimit = 80.0;
    // 0.01 as processing holds it: the range check compares in single
    // precision, where the double 0.01 would lie below itself.
    constexpr double minimumQ = 0.01f, maximumQ = 40.0, defaultQ = 1.0;
} // namespace

PeakingEqualizerBase::PeakingEqualizerBase (const DataTree& tree)
    : frequency (ids::frequency, minimumFrequency, maximumFrequency, tree, defaultFrequency),
      gain (ids::gain, -gainLimit, gainLimit, tree, 0.0), q (ids::Q, minimumQ, maximumQ, tree, defaultQ)
{
    addPorts (audioIn, frequency, gain, q, audioOut);
}

void PeakingEqualizerBase::applyParameters (bool atBlockEnd) noexcept
{
    filter.setCutoffFrequency (read (frequency, atBlockEnd));
    filter.setGainDecibels (read (gain, atBlockEnd));
    filter.setQ (read (q, atBlockEnd));
}

ShelvingFilterBase::ShelvingFilterBase (const DataTree& tree)
    : frequency (ids::frequency, minimumFrequency, maximumFrequency, tree, defaultFrequency),
      belowCutoffGain (ids::belowCutoffGain, -gainLimit, gainLimit, tree, 0.0),
      aboveCutoffGain (ids::aboveCutoffGain, -gainLimit, gainLimit, tree, 0.0),
      q (ids::Q, minimumQ, maximumQ, tree, defaultQ)
{
    addPorts (audioIn, frequency, belowCutoffGain, aboveCutoffGain, q, audioOut);
}

void ShelvingFilterBase::applyParameters (bool atBlockEnd) noexcept
{
    filter.setCutoffFrequency (read (frequency, atBlockEnd));
    // For the shelf the plain gain is the one below the cutoff. With 12 dB below and 0 dB above,
    // the cutoff itself gets 6 dB.
    filter.setGainDecibels (read (belowCutoffGain, atBlockEnd));
    filter.setAboveGainDecibels (read (aboveCutoffGain, atBlockEnd));
    filter.setQ (read (q, atBlockEnd));
}
} // namespace tolvin::SVF
