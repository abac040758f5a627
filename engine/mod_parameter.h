#pragma once

#include "engine/destination_interface.h"
#include "engine/number_parameter.h"
#include "engine/port.h"

namespace tolvin
{
/** A modulatable node parameter: a NumberParameter<double> that is also an
    input port. Audio outputs connected to it by modulation connections add
    their signal to the parameter's value.

    A node reads it once per block: getValueAtBlockStart in initialise, to set
    its processing state without a ramp, and getValueAtBlockEnd in process,
    ramping or stepping towards it as the node sees fit. Each reads one sample
    (channel 0) of every non-silent source and returns the sum with the
    parameter's value, limited to the parameter's bounds: the result is always
    inside them, with or without sources. A block of 0 samples reads no
    sample: both give the parameter's value. Allocation-free; processing
    thread. Register it with addPort like any port. */
class ModParameter final : public Port, public DestinationInterface<ModConnection>
{
public:
    /** A parameter read from the node tree's child named `name` (created when
        missing); a null tree keeps the default and the safe range. */
    ModParameter (const juce::Identifier& name, double safeMinimum, double safeMaximum, const DataTree& nodeTree,
                  double defaultValue);

    juce::String getType() const override { return "Modulation Input"; }
    bool isInput() const override { return true; }

    /** The effective value at the first sample of the current block. */
    float getValueAtBlockStart() const;
    /** The effective value at the last sample of the current block. */
    float getValueAtBlockEnd() const;

    /** The unmodulated parameter. */
    const NumberParameter<double>& getParameter() const noexcept { return parameter; }

private:
    float getValueAtSample (bool atBlockEnd) const;

    NumberParameter<double> parameter;
};
} // namespace tolvin
