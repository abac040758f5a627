#pragma once

#include <juce_core/juce_core.h>

namespace tolvin
{
/** The project's identity, taken from its main configuration; copied by the Lua
    runtime and the add-ons that show or store it. */
struct ProjectInfo
{
    /** The project's root resource. */
    juce::String root;
    /** The product name, for example "Tolvin Vesk". */
    juce::String name;
    juce::String companyName;
    juce::String bundleIdentifier;
    juce::String version;
};
} // namespace tolvin
