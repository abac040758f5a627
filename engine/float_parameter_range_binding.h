#pragma once

#include "engine/range_curve.h"
#include "foundation/data_tree.h"
#include "foundation/unique_function.h"

#include <atomic>

namespace tolvin
{
/** Binds a host parameter to a "NumberParameter" target without "exposed": a
    continuous range whose "min", "max" and "curve" are read once, at
    construction. It follows "defaultValue", "value" and "unit" and calls the
    callback after every re-read of "value".

    Without a target it reads and registers nothing and converts over 0..1,
    linearly: the binding of an unbound host parameter.

    Built, changed and destroyed on the message thread; a host may call the
    const conversions from any thread. Listens to its target, so it must not move. */
class FloatParameterRangeBinding final : public DataTree::Listener
{
public:
    /** Reads the target (a null tree: unbound) and listens to it; the callback is not called here. */
    explicit FloatParameterRangeBinding (const DataTree& target = {}, UniqueFunction<void()> callback = {});

    /** The current value, normalised. */
    float getValue() const noexcept;
    /** The default value, normalised. */
    float getDefaultValue() const noexcept;
    /** The text of the number of a normalised value: three decimals and the unit. */
    juce::String getText (float normalised) const;
    /** The normalised value of a text's leading number. */
    float getValueForText (const juce::String& text) const;
    /** A range has no choices: 0. */
    int getNumChoices() const noexcept { return 0; }
    /** The target's "unit", the host parameter's label. */
    juce::String getUnit() const { return unit; }
    /** What the target's "value" holds for a normalised value: its number. */
    juce::var getTargetValue (float normalised) const;

    /** The curve read at construction. */
    const RangeCurve& getCurve() const noexcept { return curve; }

    void propertyChanged (DataTree& tree, const juce::Identifier& property) override;

private:
    void checkRange() const;
    void handleDefaultValue();
    void handleValue();
    void handleUnit();

    UniqueFunction<void()> callback;
    RangeCurve curve;
    DataTree target;
    juce::String unit;
    std::atomic<double> value { 0.0 };
    std::atomic<double> defaultValue { 0.0 };

    JUCE_DECLARE_NON_COPYABLE (FloatParameterRangeBinding)
};
} // namespace tolvin
