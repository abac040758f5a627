#pragma once

#include "foundation/data_tree.h"
#include "foundation/version.h"

#include <juce_core/juce_core.h>

#include <variant>
#include <vector>

namespace tolvin
{
/** One "AutomationParameter" declaration of app.automation, checked and resolved. */
struct AutomationParameterRecord
{
    DataTree target;                ///< the resolved "NumberParameter" or "ChoiceParameter" object in app.audio
    DataTree node;                  ///< the "AutomationParameter" object itself
    juce::String id;                ///< the host id (the name when none is declared)
    juce::String name;              ///< the host name
    juce::String targetPath;        ///< the "parameter" text as written, relative to app.audio
    Version version { 0, 0, 0, 0 }; ///< orders the parameter's version hint
};

/** One "AutomationGroup" declaration with everything it holds, checked and resolved. */
struct ParameterGroupRecord
{
    juce::String idPrefix; ///< the host group's identifier: the names of it and its ancestors, each with "_"
    juce::String name;     ///< "Root Group" for app.automation itself
    juce::String path;     ///< for messages: "(Root Group)", then "/" and each subgroup's name
    std::vector<AutomationParameterRecord> parameters; ///< in declaration order
    std::vector<ParameterGroupRecord> subgroups;       ///< in declaration order
};

/** Error texts of a parse, in the order found; never empty when returned as a result. */
using AutomationErrors = std::vector<juce::String>;

/** A group's parse: its record, or every error found in it. */
using ParameterGroupParse = std::variant<ParameterGroupRecord, AutomationErrors>;

/** A parameter's parse: its record, or the one error that stopped it. */
using AutomationParameterParse = std::variant<AutomationParameterRecord, juce::String>;
} // namespace tolvin
