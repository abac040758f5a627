#pragma once

#include "engine/automation_records.h"
#include "engine/script_host_parameter.h"
#include "foundation/identifiers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

namespace tolvin::test
{
/** Records what a host hears of the parameters it is added to: "begin", "end"
    and "value V". Declare it before them, so that it outlives them. */
struct HostEventRecorder final : juce::AudioProcessorParameter::Listener
{

    void parameterValueChanged (int, float newValue) override
    {
        events.push_back ("value " + juce::String (newValue, 3).toStdString());
    }
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }

    std::vector<std::string> events;
};

/** Binds the parameter as an automation pass would, under its own name. */
inline void bindTo (ScriptHostParameter& parameter, const DataTree& target)
{
    parameter.setTarget (AutomationParameterRecord {}, target, parameter.getName (0));
}
} // namespace tolvin::test
