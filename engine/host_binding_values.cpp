/*
 * Holds what the host bindings share: reading the list of choices, turning a normalised value into
 * an index, and converting between numbers and host text.
 */
#include "engine/host_binding_values.h"

#include "engine/parameter_tree.h"
#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "foundation/value_helpers.h"

#include <algorithm>
#include <cmath>

namespace tolvin
{
template <typename Element>
std::vector<Element> readHostChoiceList (const DataTree& target, const char* kindWord)
{
    auto contents = readArrayProperty<Element> (target, kindWord);

    for (const auto& error : contents.errors)
        logLua (logErr, error);

    if (contents.values.empty())
        luaError ("The {}.{} property should contain at least one value.", getObjectPath (target),
                  ids::exposed.toString());
    else if (contents.values.size() > static_cast<std::size_t> (maxHostChoices))
        luaError ("The {}.{} property cannot contain more than {} values.", getObjectPath (target),
                  ids::exposed.toString(), maxHostChoices);

    return std::move (contents.values);
}

// The template's body is visible only here, so another element type needs its own instantiation
// line or it will not link.
template std::vector<juce::Identifier> readHostChoiceList<juce::Identifier> (const DataTree&, const char*);
template std::vector<double> readHostChoiceList<double> (const DataTree&, const char*);

int choiceIndexForNormalised (int count, float normalised) noexcept
{
    if (count <= 0)
        return 0;

    // Of four entries, 0.5 gives index 2, while 1.0 gives floor (4) = 4 and needs the limit to 3.
    // Clamping first keeps the index from going negative.
    const auto scaled = std::floor (static_cast<float> (count) * clampToBounds (normalised, 0.0f, 1.0f));
    return std::min (count - 1, static_cast<int> (scaled));
}

juce::String formatHostValueText (double value, const juce::String& unit)
{
    return juce::String (value, 3) + unit;
}

float readHostValueText (const juce::String& text) noexcept
{
    // "12.5 Hz" reads as 12.5, and text without a leading number as 0.
    return text.getFloatValue();
}
} // namespace tolvin
