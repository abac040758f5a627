#pragma once

#include "engine/audio_processor_node.h"
#include "nodes/filters/filter_node_parts.h"

namespace tolvin::SVF
{
/** The frame of a node over one state-variable section (a dsp::SVF filter
    with prepare, reset and process): "audioIn" and "audioOut", the output
    stereo when the input is. initialise applies the parameters' block-start
    values and restarts the section from silence with no ramp; each block
    applies their block-end values, which the section's coefficients glide
    to, and filters the input into the output. The derived node owns the
    parameters, registers the ports and says how they set the section. For
    BypassMixin. */
template <typename Filter>
class SectionNode : public AudioProcessorNode
{
public:
    void prepare (double sampleRate, int maxBlockSize) override
    {
        filter.prepare (makeFilterSpec (*this, sampleRate, maxBlockSize));
    }

    void initialise() override
    {
        applyParameters (false);
        filter.reset();
    }

protected:
    SectionNode() = default;

    void processBlock (const BlockContext&)
    {
        applyParameters (true);
        filterInputIntoOutput (filter, audioIn, audioOut);
    }

    /** Hands the parameters' values at the block's start or end to the filter. */
    virtual void applyParameters (bool atBlockEnd) noexcept = 0;

    static float read (const ModParameter& parameter, bool atBlockEnd)
    {
        return atBlockEnd ? parameter.getValueAtBlockEnd() : parameter.getValueAtBlockStart();
    }

    Filter filter;
    AudioInput audioIn { ids::audioIn };
    AudioOutput audioOut { ids::audioOut, [this] { return getInputsLayout(); } };
};

/** "frequency" of the state-variable nodes, in Hz. */
inline constexpr double minimumFrequency = 5.0;
inline constexpr double maximumFrequency = 22000.0;
} // namespace tolvin::SVF
