/*
 * Puts property values into the bound node, in the set-if forms only when they differ from what it
 * holds. Every setter ends in write(), which hands the node this group as the listener to pass
 * over unless notifySelf is set, so that a property kind's write-back starts no new pass. The
 * typed setters convert the stored number to the argument's type before comparing;
 * setPropertyIfDifferent compares the vars themselves.
 */
#include "gui/prop_group.h"

#include "gui/var_numbers.h"

namespace tolvin
{
PropGroupBase::PropGroupBase (const DataTree& node) : tree (node)
{
    if (tree.isValid())
        tree.addListener (this);
}

PropGroupBase::~PropGroupBase() = default;

void PropGroupBase::write (const juce::Identifier& name, const juce::var& value, bool notifySelf)
{
    tree.setProperty (name, value, nullptr, notifySelf ? nullptr : this);
}

void PropGroupBase::setProperty (const juce::Identifier& name, const juce::var& value, bool notifySelf)
{
    write (name, value, notifySelf);
}

// The set-if-changed forms leave only finite numbers alone, so that a stored
// NaN or infinity is always replaced.
void PropGroupBase::setPropertyIfChanged (const juce::Identifier& name, bool value, bool notifySelf)
{
    // A stored 5 counts as true, so setting true leaves the 5 in the node.
    const auto& stored = tree.getProperty (name);
    if (isFiniteNumber (stored) && static_cast<bool> (stored) == value)
        return;

    write (name, value, notifySelf);
}

void PropGroupBase::setPropertyIfChanged (const juce::Identifier& name, int value, bool notifySelf)
{
    const auto& stored = tree.getProperty (name);
    if (isFiniteNumber (stored) && toInt (stored) == value)
        return;

    write (name, value, notifySelf);
}

void PropGroupBase::setPropertyIfChanged (const juce::Identifier& name, double value, bool notifySelf)
{
    // Compares exactly: a stored 0.1 is not equal to 0.1f widened to double.
    const auto& stored = tree.getProperty (name);
    if (isFiniteNumber (stored) && static_cast<double> (stored) == value)
        return;

    write (name, value, notifySelf);
}

void PropGroupBase::setPropertyIfDifferent (const juce::Identifier& name, const juce::var& value, bool notifySelf)
{
    const auto& stored = tree.getProperty (name);
    const bool same =
        isNumber (stored) && isNumber (value) ? sameValue (stored, value, false) : valuesEqual (stored, value);
    if (! same)
        write (name, value, notifySelf);
}
} // namespace tolvin
