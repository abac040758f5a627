#pragma once

#include "foundation/array_map.h"

#include <initializer_list>

namespace tolvin::test
{
/** A value holding a table with these named entries and array elements, as a
    script hands one over. Header-only: for test executables that link the foundation. */
inline juce::var makeTableValue (std::initializer_list<juce::NamedValueSet::NamedValue> named,
                                 std::initializer_list<juce::var> elements = {})
{
    var::ArrayMap map;
    for (const auto& entry : named)
        map.named.set (entry.name, entry.value);
    for (const auto& element : elements)
        map.array.add (element);
    return var::ArrayMap::clone (map);
}

/** A value holding a table with these array elements only. */
inline juce::var makeArrayValue (std::initializer_list<juce::var> elements)
{
    return makeTableValue ({}, elements);
}
} // namespace tolvin::test
