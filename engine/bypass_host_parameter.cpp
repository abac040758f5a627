/*
 * Sets an atomic flag when the parameter turns on and never clears it.
 */
#include "engine/bypass_host_parameter.h"

namespace tolvin
{
BypassHostParameter::BypassHostParameter() : juce::AudioParameterBool ({ parameterId, 1 }, "Bypass", false) {}

void BypassHostParameter::valueChanged (bool newValue)
{
    if (newValue)
        bypassRequested = true;
}
} // namespace tolvin
