/*
 * Tests a proposed parameter name or id and hands back the reason for refusal as text, leaving the
 * reporting to the caller.
 */
#include "engine/host_parameter_names.h"

#include "engine/bypass_host_parameter.h"

namespace tolvin
{
namespace
{
    /** The name an unbound slot shows, and the bypass parameter's name. */
    constexpr const char* reservedNames[] { "-", "Bypass" };
} // namespace

std::optional<juce::String> checkParameterName (const juce::String& name)
{
    // A bare word, unlike the full sentence for a reserved name.
    if (name.isEmpty())
        return juce::String ("empty");

    // The comparison is exact and case-sensitive: "bypass" is accepted.
    for (const auto* reserved : reservedNames)
        if (name == reserved)
            return "'" + name + "' is a reserved parameter name.";

    return std::nullopt;
}

std::optional<juce::String> checkParameterId (const juce::String& id)
{
    if (id.isEmpty())
        return juce::String ("empty");

    if (id == BypassHostParameter::parameterId)
        return "'" + id + "' is a reserved parameter id.";

    return std::nullopt;
}
} // namespace tolvin
