/*
 * Uses the pending state of the async update as the gate that holds messages back, so there is no
 * separate flag to keep in step.
 */
#include "foundation/child_change_filter.h"

namespace tolvin
{
ChildChangeFilter::ChildChangeFilter (UniqueFunction<void()> rebuild, Predicate isHandledChange)
    : action (std::move (rebuild)), isHandled (std::move (isHandledChange))
{
}

ChildChangeFilter::~ChildChangeFilter()
{
    cancelPendingUpdate();
}

std::optional<DataTreeMessage> ChildChangeFilter::filter (const DataTreeMessage& message, const DataTree& mainTree)
{
    const bool isChildChange = std::holds_alternative<DataTreeMessage::AddChild> (message.change)
                               || std::holds_alternative<DataTreeMessage::RemoveChild> (message.change);

    // Triggering makes the update pending at once, so the test below drops this very message too.
    if (isChildChange && ! isHandled (message, mainTree))
        triggerAsyncUpdate();

    if (isUpdatePending())
        return std::nullopt;

    return message;
}

// The pending state is already cleared here, so messages sent while the action runs pass the
// filter.
void ChildChangeFilter::handleAsyncUpdate()
{
    if (action)
        action();
}
} // namespace tolvin
