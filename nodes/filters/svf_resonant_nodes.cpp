/*
 * Connects the resonant filters to their ports: a template covers the fixed low-pass and
 * high-pass, and a separate class picks its response from a setting. Both pass values on in
 * applyParameters, read at the start or the end of the block.
 */
#include "nodes/filters/svf_resonant_nodes.h"

namespace tolvin::SVF
{
namespace
{
    constexpr double defaultFrequency = 20000.0;
} // namespace

template <dsp::SVF::Response response>
ResonantFilterBase<response>::ResonantFilterBase (const DataTree& tree)
    : frequency (ids::frequency, minimumFrequency, maximumFrequency, tree, defaultFrequency),
      q (ids::Q, 0.1, 20.0, tree, 0.7)
{
    this->addPorts (this->audioIn, frequency, q, this->audioOut);
}

template <dsp::SVF::Response response>
void ResonantFilterBase<response>::applyParameters (bool atBlockEnd) noexcept
{
    this->filter.setCutoffFrequency (this->read (frequency, atBlockEnd));
    this->filter.setQ (this->read (q, atBlockEnd));
}

// The template's member definitions are in this file, so a further response needs an instantiation
// here and an extern declaration in the header.
template class ResonantFilterBase<dsp::SVF::Response::lowPass>;
template class ResonantFilterBase<dsp::SVF::Response::highPass>;

MultiModeFilterBase::MultiModeFilterBase (const DataTree& tree)
    : frequency (ids::frequency, minimumFrequency, maximumFrequency, tree, defaultFrequency),
      resonance (ids::resonance, 0.0, 1.0, tree, 0.0),
      // In the order of dsp::SVF::Response.
      mode (ids::mode, { filter_modes::lowPass, filter_modes::bandPass, filter_modes::highPass }, tree,
            filter_modes::lowPass)
{
    addPorts (audioIn, frequency, resonance, audioOut);
}

void MultiModeFilterBase::applyParameters (bool atBlockEnd) noexcept
{
    // The choice's index becomes the enumerator directly, so both orders must change together.
    // Unlike the ports, the mode ignores atBlockEnd.
    filter.setResponse (static_cast<dsp::SVF::Response> (mode.getIndex()));
    filter.setCutoffFrequency (read (frequency, atBlockEnd));
    filter.setResonance (read (resonance, atBlockEnd));
}
} // namespace tolvin::SVF
