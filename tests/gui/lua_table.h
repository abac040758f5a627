#pragma once

#include "foundation/array_map.h"

#include <initializer_list>
#include <utility>

namespace tolvin::test
{
/** A var holding a Lua table: the array part in order, then the named fields in order. */
inline juce::var luaTable (std::initializer_list<juce::var> elements,
                           std::initializer_list<std::pair<const char*, juce::var>> named = {})
{
    var::ArrayMap table;
    for (const auto& element : elements)
        table.array.add (element);
    for (const auto& [name, value] : named)
        table.named.set (name, value);
    return var::ArrayMap::clone (table);
}

/** A var holding an int64, as large integers arrive from scripts. */
inline juce::var int64Var (juce::int64 value)
{
    return juce::var (value);
}
} // namespace tolvin::test
