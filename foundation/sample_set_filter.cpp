/*
 * Decides which tree messages go on to a copy and ties the holding of sample sets to the messages
 * that add and remove them. The filter resolves a message's path in the main tree, then drops the
 * message or passes it on, telling the collector first about a set that comes or goes. Sets
 * already present without such a message are filed the same way, by sampler path and child index.
 */
#include "foundation/sample_set_filter.h"

#include "foundation/identifiers.h"

namespace tolvin
{
bool isSamplerNode (const DataTree& tree)
{
    return tree.getType() == ids::Node && tree.getProperty (ids::nodeType).toString() == "Sampler";
}

bool isSampleSetChildChange (const DataTreeMessage& message, const DataTree& mainTree)
{
    if (! isSamplerNode (resolvePath (message.path, mainTree)))
        return false;

    if (const auto* added = std::get_if<DataTreeMessage::AddChild> (&message.change))
        return added->child.getType() == ids::SampleSet;

    if (const auto* removed = std::get_if<DataTreeMessage::RemoveChild> (&message.change))
        return removed->type == ids::SampleSet;

    // A message that neither adds nor removes a child counts as well, as it has no child type to
    // test.
    return true;
}

SampleSetFilter::SampleSetFilter (GarbageCollector<int, DataTree>::Clock clock) : collector (std::move (clock)) {}

std::optional<DataTreeMessage> SampleSetFilter::filter (const DataTreeMessage& message, const DataTree& mainTree)
{
    const auto node = resolvePath (message.path, mainTree);
    // A path that resolves to no node skips this test, so its message is not dropped.
    if (node.isValid() && (node.getType() == ids::Sample || node.getType() == ids::SampleSet))
        return std::nullopt;

    if (isSamplerNode (node))
    {
        if (const auto* added = std::get_if<DataTreeMessage::AddChild> (&message.change);
            added != nullptr && added->child.getType() == ids::SampleSet)
            collector.add (message.path, added->index, added->child);
        else if (const auto* removed = std::get_if<DataTreeMessage::RemoveChild> (&message.change);
                 removed != nullptr && removed->type == ids::SampleSet)
            collector.release (message.path, removed->index);
    }

    return message;
}

void SampleSetFilter::registerTree (const DataTree& node, const DataTree& root)
{
    if (! isSamplerNode (node))
        return;

    const auto path = computePath (node, root);
    for (int i = 0; i < node.getNumChildren(); ++i)
        if (const auto child = node.getChild (i); child.getType() == ids::SampleSet)
            collector.add (path, i, child);
}
} // namespace tolvin
