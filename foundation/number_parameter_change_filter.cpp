/*
 * Watches messages on their way through and, on a match, schedules the action instead of running
 * it inside filter. Several matches before the message loop delivers the update therefore run it
 * once.
 */
#include "foundation/number_parameter_change_filter.h"

#include "foundation/identifiers.h"

namespace tolvin
{
NumberParameterChangeFilter::NumberParameterChangeFilter (juce::String nodeType, juce::String parameterName,
                                                          UniqueFunction<void()> actionToRun)
    : nodeTypeName (std::move (nodeType)), parameter (std::move (parameterName)), action (std::move (actionToRun))
{
}

NumberParameterChangeFilter::~NumberParameterChangeFilter()
{
    // A pending update must not call into an object being destroyed.
    cancelPendingUpdate();
}

std::optional<DataTreeMessage> NumberParameterChangeFilter::filter (const DataTreeMessage& message,
                                                                    const DataTree& mainTree)
{
    const auto* set = std::get_if<DataTreeMessage::SetProperty> (&message.change);
    // Tested first, so other messages cost no path lookup.
    if (set == nullptr || set->name != ids::value)
        return message;

    const auto node = resolvePath (message.path, mainTree);
    const auto parent = node.getParent();
    // The parent's type is compared too, since another node type may have a parameter of the same
    // name.
    if (node.getType() == ids::NumberParameter && parent.getType() == ids::Node
        && parent.getProperty (ids::nodeType).toString() == nodeTypeName
        && node.getProperty (ids::objectName).toString() == parameter)
        triggerAsyncUpdate();

    return message;
}

void NumberParameterChangeFilter::handleAsyncUpdate()
{
    if (action)
        action();
}
} // namespace tolvin
