/*
 * Runs two filters whose settings are compared, at the start of each block, with the values the
 * filter already holds. Only a difference leads to new coefficients, after which the input is
 * filtered into the output. The filter objects themselves therefore serve as the record of the
 * last settings.
 */
#include "nodes/filters/butterworth_and_dc_blocker_nodes.h"

#include "nodes/filters/filter_node_parts.h"

#include <algorithm>

namespace tolvin
{
ButterworthFilterBase::ButterworthFilterBase (const DataTree& tree)
    : frequency (ids::frequency, 5.0, 22000.0, tree, 1000.0), numStages (ids::numStages, 1, maximumStages, tree, 1),
      mode (ids::mode, { filter_modes::lowPass, filter_modes::highPass }, tree, filter_modes::lowPass)
{
    // Room for every order, so that a change of "numStages" while processing allocates nothing.
    cascade.design.reserve (maximumStages);
    cascade.sections.reserve (maximumStages);
    addPorts (audioIn, audioOut);
}

void ButterworthFilterBase::prepare (double sampleRate, int maxBlockSize)
{
    // The spec asks the node whether its input is stereo, so that must be settled before prepare
    // runs.
    cascade.prepare (makeFilterSpec (*this, sampleRate, maxBlockSize));
}

void ButterworthFilterBase::reset()
{
    cascade.reset();
}

bool ButterworthFilterBase::takeSettings() noexcept
{
    bool changed = false;

    // A NaN on either side counts as a change.
    if (const auto f = static_cast<float> (frequency.getValue()); ! (f == cascade.frequency))
    {
        cascade.frequency = f;
        changed = true;
    }

    // The design's size doubles as the stage count in force, so no separate copy is kept; 3 stages
    // make a filter of order 6.
    if (const auto stages = static_cast<std::size_t> (numStages.getValue()); stages != cascade.design.size())
    {
        cascade.design.resize (stages);
        changed = true;
    }

    if (mode.getIndex() != cascade.mode)
    {
        cascade.mode = mode.getIndex();
        changed = true;
    }

    return changed;
}

void ButterworthFilterBase::processBlock (const BlockContext&)
{
    // takeSettings goes through all three settings before it returns, so several changes in one
    // block cost a single redesign.
    if (takeSettings())
        cascade.updateCoefficients();
    filterInputIntoOutput (cascade, audioIn, audioOut);
}

DCBlockerBase::DCBlockerBase (const DataTree& tree) : frequency (ids::frequency, 1.0, 100.0, tree, 20.0)
{
    addPorts (audioIn, audioOut);
}

void DCBlockerBase::prepare (double sampleRate, int)
{
    // prepare takes no arguments, so the rate has to be in its field first, as the frequency has
    // in processBlock.
    highPass.sampleRate = static_cast<float> (sampleRate);
    highPass.prepare();
}

void DCBlockerBase::reset()
{
    highPass.state = {};
}

void DCBlockerBase::processBlock (const BlockContext&)
{
    // At most a quarter of the rate, where the coefficients are still those of a high-pass.
    const auto f = std::min (static_cast<float> (frequency.getValue()), 0.25f * highPass.sampleRate);
    // The limited value is what gets compared and stored: at a rate of 200 Hz a setting of 100
    // becomes 50 in every block, and the filter is not prepared again each time.
    if (f != highPass.frequency)
    {
        highPass.frequency = f;
        highPass.prepare();
    }
    filterInputIntoOutput (highPass, audioIn, audioOut);
}
} // namespace tolvin
