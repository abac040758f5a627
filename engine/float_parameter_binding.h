#pragma once

#include "engine/float_parameter_choice_binding.h"
#include "engine/float_parameter_range_binding.h"

#include <variant>

namespace tolvin
{
/** The binding of a host parameter to a "NumberParameter" target: the list
    kind when the target has an "exposed" property (whatever it holds), else
    the range kind. Default-constructed, it is the unbound range binding. Each
    operation is that of the kind chosen. Message thread, except the const
    conversions; it must not move. */
class FloatParameterBinding
{
public:
    using Kinds = std::variant<FloatParameterRangeBinding, FloatParameterChoiceBinding>;

    /** Chooses the kind from the target and builds it over the target and callback. */
    explicit FloatParameterBinding (const DataTree& target = {}, UniqueFunction<void()> callback = {});

    float getValue() const noexcept
    {
        return std::visit ([] (const auto& kind) { return kind.getValue(); }, binding);
    }
    float getDefaultValue() const noexcept
    {
        return std::visit ([] (const auto& kind) { return kind.getDefaultValue(); }, binding);
    }
    juce::String getText (float normalised) const
    {
        return std::visit ([=] (const auto& kind) { return kind.getText (normalised); }, binding);
    }
    float getValueForText (const juce::String& text) const
    {
        return std::visit ([&] (const auto& kind) { return kind.getValueForText (text); }, binding);
    }
    /** The number of listed values; 0 for a range. */
    int getNumChoices() const noexcept
    {
        return std::visit ([] (const auto& kind) { return kind.getNumChoices(); }, binding);
    }
    juce::String getUnit() const
    {
        return std::visit ([] (const auto& kind) { return kind.getUnit(); }, binding);
    }
    juce::var getTargetValue (float normalised) const
    {
        return std::visit ([=] (const auto& kind) { return kind.getTargetValue (normalised); }, binding);
    }

    /** Whether the list kind was chosen. */
    bool isChoice() const noexcept { return binding.index() == 1; }
    /** The active kind, for code that needs more than the common conversions. */
    const Kinds& getKind() const noexcept { return binding; }

private:
    Kinds binding;
};
} // namespace tolvin
