#pragma once

#include "gui/prop_group.h"

namespace tolvin
{
/** Writes a value the widget made itself (by a drag, an animation step) into
    the property when the node holds another, the group notified too so that
    the widget's member follows. Nothing while the group is applying that very
    property, unless it forces updates: the write would echo the change being
    applied. Message thread only. */
template <typename Value>
void writeOwnProperty (PropGroupBase& group, const juce::Identifier& name, Value value)
{
    if (group.mayWrite (name))
        group.setPropertyIfChanged (name, value, true);
}
} // namespace tolvin
