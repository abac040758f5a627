#pragma once

#include "engine/parameter_messages.h"
#include "engine/parameter_with_callback.h"
#include "foundation/data_tree.h"

#include <vector>

namespace tolvin
{
/** A numeric node parameter that takes only values listed in its tree's
    "exposed" array (read once, filtered by the node class's bounds); any
    other value snaps to the nearest listed one and is written back.

    T is int or double; withCallback 1 adds a change callback that runs after
    every "value" notification. Listens to its tree, so it must not move. */
template <typename T, int withCallback>
class FixedChoiceParameter final : public DataTree::Listener, public ParameterCallbackBase<withCallback>
{
public:
    /** Reads the allowed values and the tree's default and value, then listens to it. */
    FixedChoiceParameter (const DataTree& parameterTree, T minimum, T maximum, T defaultValue);

    /** The current value: an allowed value, or the class default when none is allowed. */
    T getValue() const noexcept { return value; }
    /** "defaultValue" as read, not snapped. */
    T getDefaultValue() const noexcept { return defaultValue; }
    /** The node class's minimum. */
    T getLowerBound() const noexcept { return minimum; }
    /** The node class's maximum. */
    T getUpperBound() const noexcept { return maximum; }
    /** The allowed values in the order of the "exposed" array. */
    const std::vector<T>& getAllowedValues() const noexcept { return allowedValues; }

    /** The first of the nearest values to the requested one; the requested
        value itself when the list is empty. */
    static T findNearestChoice (const std::vector<T>& allowed, T requested) noexcept;

    void propertyChanged (DataTree& tree, const juce::Identifier& property) override;

private:
    void readAllowedValues();
    void handleDefaultValue();
    void handleValue();
    bool isAllowed (T number) const;

    DataTree tree;
    ParameterMessages messages;
    T minimum, maximum;
    std::vector<T> allowedValues;
    T classDefault;
    T defaultValue;
    T value;

    JUCE_DECLARE_NON_COPYABLE (FixedChoiceParameter)
};
} // namespace tolvin
