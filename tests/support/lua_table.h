#pragma once

#include "foundation/array_map.h"

#include <initializer_list>

namespace tolvin::test
{
/** A var holding a Lua table, as a script hands one over: the array part in
    order, then the named fields in order. */
inline juce::var luaTable (std::initializer_list<juce::var> elements,
                           std::initializer_list<juce::NamedValueSet::NamedValue> named = {})
{
    var::ArrayMap table;
    for (const auto& element : elements)
        table.array.add (element);
    for (const auto& entry : named)
        table.named.set (entry.name, entry.value);
    return var::ArrayMap::clone (table);
}

/** A var holding an int64, as large integers arrive from scripts. */
inline juce::var int64Var (juce::int64 value)
{
    return juce::var (value);
}
} // namespace tolvin::test
