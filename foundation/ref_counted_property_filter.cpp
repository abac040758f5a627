/*
 * Files reference-counted values in the collector under tree path and property name: registerTree
 * enters those a copy starts with, and filter then updates them from each property message.
 */
#include "foundation/ref_counted_property_filter.h"

namespace tolvin
{
bool isReferenceCounted (const juce::var& value)
{
    return value.isString() || value.isObject() || value.isArray();
}

RefCountedPropertyFilter::RefCountedPropertyFilter (GarbageCollector<juce::Identifier, juce::var>::Clock clock)
    : collector (std::move (clock))
{
}

std::optional<DataTreeMessage> RefCountedPropertyFilter::filter (const DataTreeMessage& message, const DataTree&)
{
    // A plain value or a removal ends the copy's use of the old value as much as a new counted one.
    if (const auto* set = std::get_if<DataTreeMessage::SetProperty> (&message.change))
    {
        // Release must come before add: both use the same path and name, so the other order would
        // aim the release at the value just added.
        collector.release (message.path, set->name);
        if (isReferenceCounted (set->value))
            collector.add (message.path, set->name, set->value);
    }
    else if (const auto* removed = std::get_if<DataTreeMessage::RemoveProperty> (&message.change))
    {
        collector.release (message.path, removed->name);
    }

    return message;
}

void RefCountedPropertyFilter::registerTree (const DataTree& node, const DataTree& root)
{
    // Covers node's own properties only, so each child needs its own call.
    const auto path = computePath (node, root);
    for (const auto& property : node.getProperties())
        if (isReferenceCounted (property.value))
            collector.add (path, property.name, property.value);
}
} // namespace tolvin
