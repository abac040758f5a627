/*
 * Moves, prints and compares the named and array parts of a table; single values are left to the
 * helpers valueToText and valuesEqual.
 */
#include "foundation/array_map.h"

#include "foundation/value_helpers.h"

namespace tolvin::var
{
ArrayMap::ArrayMap (const ArrayMap& other) : juce::ReferenceCountedObject(), named (other.named), array (other.array) {}

juce::var ArrayMap::clone (ArrayMap& map)
{
    // The var built from this raw pointer takes the first reference, so the map is freed with its
    // last holder.
    auto* copy = new ArrayMap();
    copy->named = std::move (map.named);
    copy->array = std::move (map.array);
    map.named.clear();
    map.array.clear();
    return juce::var (copy);
}

ArrayMap* ArrayMap::fromVar (const juce::var& value) noexcept
{
    // A value without an object gives a null pointer here, which the cast passes on as null.
    return dynamic_cast<ArrayMap*> (value.getObject());
}

juce::String ArrayMap::toString() const
{
    juce::StringArray pieces;
    pieces.add ("{");

    for (const auto& entry : named)
    {
        pieces.add (entry.name.toString());
        pieces.add (" = ");
        pieces.add (valueToText (entry.value));
        pieces.add (", ");
    }

    for (const auto& element : array)
    {
        pieces.add (valueToText (element));
        pieces.add (", ");
    }

    // Every entry ends with a ", " piece, so the last is dropped; a lone "{" means an empty table,
    // giving "{}". With a = 1 and element 2 the text is "{a = 1, 2}".
    if (pieces.size() > 1)
        pieces.remove (pieces.size() - 1);

    pieces.add ("}");
    return pieces.joinIntoString ({});
}

bool ArrayMap::equals (const ArrayMap& a, const ArrayMap& b)
{
    if (&a == &b)
        return true;

    // With equal counts and unique names, looking up a's names in b is enough.
    if (a.array.size() != b.array.size() || a.named.size() != b.named.size())
        return false;

    for (int i = 0; i < a.array.size(); ++i)
        if (! valuesEqual (a.array.getReference (i), b.array.getReference (i)))
            return false;

    for (const auto& entry : a.named)
    {
        const auto* other = b.named.getVarPointer (entry.name);
        if (other == nullptr || ! valuesEqual (entry.value, *other))
            return false;
    }

    return true;
}
} // namespace tolvin::var
