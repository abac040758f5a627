#pragma once

#include "engine/parameter_tree.h"
#include "foundation/data_tree.h"
#include "foundation/identifiers.h"

#include <vector>

namespace tolvin
{
/** The most entries an "exposed" list of a host-automated parameter may hold;
    a host parameter with more reports no steps. */
inline constexpr int maxHostChoices = 2048;

/** Reads a host-bound target's "exposed" array (kind word "string" for
    juce::Identifier elements, "number" for double ones) and logs, at error
    level and in order, what was unusable and a count outside 1..maxHostChoices.
    The values read are kept whatever their count. */
template <typename Element>
std::vector<Element> readHostChoiceList (const DataTree& target, const char* kindWord);

/** What a binding to a "NumberParameter" does when a property of its target
    changes: "unit" to its handler, the rest as every parameter does. Changes
    of the target's descendants, which its listeners hear too, are ignored. */
template <typename OnDefaultValue, typename OnValue, typename OnUnit>
void handleNumberTargetChange (const DataTree& target, const DataTree& changed, const juce::Identifier& property,
                               OnDefaultValue&& onDefaultValue, OnValue&& onValue, OnUnit&& onUnit)
{
    if (changed != target)
        return;

    if (property == ids::unit)
        onUnit();
    else
        handleParameterPropertyChange (target, property, onDefaultValue, onValue);
}

/** The index of a normalised value into a list of count entries: floor
    (count × p) in single precision, limited to the list (0 for an empty one). */
int choiceIndexForNormalised (int count, float normalised) noexcept;

/** A number as a host sees it: three decimal places followed directly by the unit. */
juce::String formatHostValueText (double value, const juce::String& unit);

/** The leading number of a text a host typed, as a single-precision float. */
float readHostValueText (const juce::String& text) noexcept;
} // namespace tolvin
