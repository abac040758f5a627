#pragma once

#include "foundation/data_tree.h"
#include "foundation/unique_function.h"

#include <atomic>
#include <vector>

namespace tolvin
{
/** Binds a host parameter to a "NumberParameter" target with an "exposed"
    list of numbers (read once): the host steps through the list. Defaults and
    values that are not listed are replaced by the nearest listed number, with
    a warning; nothing is written back. It follows "defaultValue", "value" and
    "unit" and calls the callback after every re-read of "value".

    Built, changed and destroyed on the message thread; a host may call the
    const conversions from any thread. Listens to its target, so it must not move. */
class FloatParameterChoiceBinding final : public DataTree::Listener
{
public:
    /** Reads the target and listens to it; the callback is not called here. */
    FloatParameterChoiceBinding (const DataTree& target, UniqueFunction<void()> callback = {});

    /** The current value, normalised: its index in the list over the last index. */
    float getValue() const noexcept;
    /** The default value, normalised. */
    float getDefaultValue() const noexcept;
    /** The text of the listed number of a normalised value: three decimals and the unit. */
    juce::String getText (float normalised) const;
    /** The normalised value of the listed number nearest to a text's leading number. */
    float getValueForText (const juce::String& text) const;
    /** The number of listed values. */
    int getNumChoices() const noexcept { return static_cast<int> (values.size()); }
    /** The target's "unit", the host parameter's label. */
    juce::String getUnit() const { return unit; }
    /** What the target's "value" holds for a normalised value: the listed number (0 for an empty list). */
    juce::var getTargetValue (float normalised) const;

    /** The normalised value of the listed number nearest to x (the first on ties); 0 for fewer than two. */
    float toNormalised (double x) const noexcept;
    /** The listed number of a normalised value; 0 for an empty list. */
    double toValue (float normalised) const noexcept;

    void propertyChanged (DataTree& tree, const juce::Identifier& property) override;

private:
    /** The nearest allowed number; warns, naming the property, when it is not the requested one. */
    double findAllowed (double requested, const juce::Identifier& property) const;
    void handleDefaultValue();
    void handleValue();
    void handleUnit();

    UniqueFunction<void()> callback;
    std::vector<double> values;
    std::vector<double> allowed;
    DataTree target;
    juce::String unit;
    std::atomic<double> value { 0.0 };
    std::atomic<double> defaultValue { 0.0 };

    JUCE_DECLARE_NON_COPYABLE (FloatParameterChoiceBinding)
};
} // namespace tolvin
