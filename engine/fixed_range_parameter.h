#pragma once

#include "engine/parameter_messages.h"
#include "engine/parameter_with_callback.h"
#include "foundation/data_tree.h"

namespace tolvin
{
/** A numeric node parameter that takes any value within a range.

    The node class fixes a safe range; the parameter's tree ("min", "max") may
    narrow it. Every change of "min", "max", "defaultValue" or "value" is
    validated, reported on "lua" and corrected in the tree. The value is
    always inside the clamping range: narrowing the range clamps it again.

    T is int or double; withCallback 1 adds a change callback that runs when
    the value changes. Listens to its tree, so it must not move. */
template <typename T, int withCallback>
class FixedRangeParameter final : public DataTree::Listener, public ParameterCallbackBase<withCallback>
{
public:
    /** Reads and corrects the tree (null: the default and the safe range), then listens to it. */
    FixedRangeParameter (const DataTree& parameterTree, T safeMinimum, T safeMaximum, T defaultValue);

    /** The current value, always within [getLowerBound(), getUpperBound()]. */
    T getValue() const noexcept { return value; }
    /** The validated default value. */
    T getDefaultValue() const noexcept { return defaultValue; }
    /** The clamping minimum applied to values. */
    T getLowerBound() const noexcept { return clampingMinimum; }
    /** The clamping maximum applied to values. */
    T getUpperBound() const noexcept { return clampingMaximum; }

    void propertyChanged (DataTree& tree, const juce::Identifier& property) override;

private:
    T read (ParameterProperty property, T fallback) const;
    void write (ParameterProperty property, T newValue);
    void handleMinimum();
    void handleMaximum();
    void handleDefaultValue();
    void handleValue();
    bool storeAndClamp (T requested, T& field, ParameterProperty property);
    void clampValueIntoRange();

    DataTree tree;
    ParameterMessages messages;
    T safeMinimum, safeMaximum;
    // "min" and "max" as the tree holds them, unvalidated; used in messages.
    T minimum, maximum;
    T clampingMinimum, clampingMaximum;
    T classDefault;
    T defaultValue;
    T value;

    JUCE_DECLARE_NON_COPYABLE (FixedRangeParameter)
};
} // namespace tolvin
