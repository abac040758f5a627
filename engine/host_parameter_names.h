#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tolvin
{
/** Why a host parameter may not have that name: empty, or one the bypass
    parameter ("Bypass") or an unbound slot ("-") shows; nothing when it may. */
std::optional<juce::String> checkParameterName (const juce::String& name);

/** Why a host parameter may not have that id: empty, or the bypass
    parameter's "byps"; nothing when it may. */
std::optional<juce::String> checkParameterId (const juce::String& id);
} // namespace tolvin
