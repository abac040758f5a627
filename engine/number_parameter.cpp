/*
 * Chooses the kind of a numeric parameter from its tree and constructs it inside the caller's
 * variant. NumberParameter's constructor calls this once.
 */
#include "engine/number_parameter.h"

#include "engine/parameter_tree.h"
#include "foundation/identifiers.h"

namespace tolvin
{
template <typename T, int withCallback>
void makeNumberParameter (NumberParameterVariant<T, withCallback>& parameter, const juce::Identifier& name,
                          T safeMinimum, T safeMaximum, const DataTree& nodeTree, T defaultValue)
{
    // Gives the variant a parameter without a tree first, so the early return below leaves the
    // default and the safe range in place.
    parameter.template emplace<0> (DataTree(), safeMinimum, safeMaximum, defaultValue);

    const auto child = getOrCreateParameterTree (nodeTree, name, ids::NumberParameter);
    if (! child.isValid())
        return;

    checkParameterType (child, ids::NumberParameter);

    // Presence alone decides, whatever the property holds; a child with both "min" and "exposed"
    // becomes a choice.
    if (child.hasProperty (ids::exposed))
        parameter.template emplace<1> (child, safeMinimum, safeMaximum, defaultValue);
    else
        parameter.template emplace<0> (child, safeMinimum, safeMaximum, defaultValue);
}

// The template's body is visible only in this source file, so another number type or callback
// setting needs its own instantiation here to link.
template void makeNumberParameter<int, 0> (NumberParameterVariant<int, 0>&, const juce::Identifier&, int, int,
                                           const DataTree&, int);
template void makeNumberParameter<int, 1> (NumberParameterVariant<int, 1>&, const juce::Identifier&, int, int,
                                           const DataTree&, int);
template void makeNumberParameter<double, 0> (NumberParameterVariant<double, 0>&, const juce::Identifier&, double,
                                              double, const DataTree&, double);
template void makeNumberParameter<double, 1> (NumberParameterVariant<double, 1>&, const juce::Identifier&, double,
                                              double, const DataTree&, double);
} // namespace tolvin
