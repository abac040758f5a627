#pragma once

#include "engine/fixed_choice_parameter.h"
#include "engine/fixed_range_parameter.h"

#include <variant>

namespace tolvin
{
/** A numeric parameter of one of the two kinds: a range (index 0) or a list
    of allowed values (index 1), chosen once from the tree. */
template <typename T, int withCallback>
using NumberParameterVariant =
    std::variant<FixedRangeParameter<T, withCallback>, FixedChoiceParameter<T, withCallback>>;

/** Fills the variant in place: the choice kind when the parameter's child
    (found by name, created when missing) has an "exposed" property, else the
    range kind; without a node tree, the range kind with the default and the
    safe range. */
template <typename T, int withCallback>
void makeNumberParameter (NumberParameterVariant<T, withCallback>& parameter, const juce::Identifier& name,
                          T safeMinimum, T safeMaximum, const DataTree& nodeTree, T defaultValue);

/** A numeric node parameter, read from the node tree's child object named
    after it ("NumberParameter": "value", "defaultValue", "min", "max" or
    "exposed"), validated and corrected as the tree changes.

    Declare it as a member and construct it in the node's constructor:

        NumberParameter<double> limit { ids::limit, -16e6, 16e6, tree, 1.0 };

    and read getValue() in process: a plain field read, no lock, no
    allocation. T is int or double; with withCallback 1, setCallback installs
    a function the parameter calls on the tree's thread when its value changes
    (call it once yourself for the initial value). The value is always inside
    [getLowerBound(), getUpperBound()]. A parameter is not a port and cannot
    be modulated; see ModParameter for that. It must not move. */
template <typename T, int withCallback = 0>
class NumberParameter
{
public:
    NumberParameter (const juce::Identifier& name, T safeMinimum, T safeMaximum, const DataTree& nodeTree,
                     T defaultValue)
        : parameter (std::in_place_index<0>, DataTree(), safeMinimum, safeMaximum, defaultValue)
    {
        makeNumberParameter (parameter, name, safeMinimum, safeMaximum, nodeTree, defaultValue);
    }

    /** The current value. */
    T getValue() const
    {
        return std::visit ([] (const auto& kind) { return kind.getValue(); }, parameter);
    }
    /** The clamping minimum of a range, or the node class's minimum of a choice. */
    T getLowerBound() const
    {
        return std::visit ([] (const auto& kind) { return kind.getLowerBound(); }, parameter);
    }
    /** The clamping maximum of a range, or the node class's maximum of a choice. */
    T getUpperBound() const
    {
        return std::visit ([] (const auto& kind) { return kind.getUpperBound(); }, parameter);
    }

    /** Installs the change callback (withCallback 1 only). */
    void setCallback (UniqueFunction<void()> callback) requires (withCallback == 1)
    {
        std::visit ([&] (auto& kind) { kind.setCallback (std::move (callback)); }, parameter);
    }

    /** The active kind, for code that needs more than the value. */
    const NumberParameterVariant<T, withCallback>& getVariant() const noexcept { return parameter; }

private:
    NumberParameterVariant<T, withCallback> parameter;
};
} // namespace tolvin
