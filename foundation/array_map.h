#pragma once

#include <juce_core/juce_core.h>

namespace tolvin::var
{
/** A Lua table inside a juce::var: a named part (the string keys, in order)
    and an array part (the sequence; Lua index 1 is element 0). */
class ArrayMap : public juce::ReferenceCountedObject
{
public:
    ArrayMap() = default;
    /** A new map with copies of both parts; its reference count starts at 0. */
    ArrayMap (const ArrayMap& other);
    ArrayMap& operator= (const ArrayMap&) = delete;

    /** Moves both parts of the map into a new heap map and returns it in a var;
        the given map is left empty. Build a map on the stack, then hand it on this way. */
    static juce::var clone (ArrayMap& map);

    /** The map if the value holds one, else null. */
    static ArrayMap* fromVar (const juce::var& value) noexcept;

    /** The table text: "{name = value, element, ...}", named entries first. */
    juce::String toString() const;

    /** Equal sizes, elements equal in order, named entries equal in any order. */
    static bool equals (const ArrayMap& a, const ArrayMap& b);

    juce::NamedValueSet named;
    juce::Array<juce::var> array;
};
} // namespace tolvin::var
