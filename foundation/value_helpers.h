#pragma once

#include "foundation/data_tree.h"

#include <optional>

namespace tolvin
{
/** Text of a value for messages: table text for an ArrayMap, true/false,
    strings in double quotes (nothing escaped), else the value's own text. */
juce::String valueToText (const juce::var& value);

/** Two ArrayMaps compare as tables; other values with sameValue, strictly,
    so a change of type (the string "1" for the number 1, 3 for 3.0) counts. */
bool valuesEqual (const juce::var& a, const juce::var& b);

/** Whether two values count as the same: NaN matches NaN and an infinity the
    same infinity; strict also demands the same type, else values of numeric
    and string types compare by conversion. */
bool sameValue (const juce::var& a, const juce::var& b, bool strict);

/** The node's "__objectName" as text, else its type's text. */
juce::String getObjectName (const DataTree& tree);

/** The dotted names from the root down to the node; "unnamed" for a null tree. */
juce::String getObjectPath (const DataTree& tree);

/** "object.property" */
juce::String makePropertyPath (const char* objectName, const juce::String& propertyName);

/** A copyable callable that gives the node's path, a dot and the property name,
    worked out when it is called (the node may be moved or renamed meanwhile). */
struct PropertyPathGetter
{
    DataTree tree;
    juce::Identifier property;

    juce::String operator()() const { return getObjectPath (tree) + "." + property.toString(); }
};

PropertyPathGetter makePropertyPathGetter (const DataTree& tree, const juce::Identifier& property);

/** The pooled identifier of a string value's text; empty for any other value. */
std::optional<juce::Identifier> getOptionalIdentifier (const juce::var& value);
} // namespace tolvin
