/*
 * Keeps a host parameter and its bound target in step, in both directions. Host values arrive
 * through setValue, wait as an atomic value with a change mark, and enter the target when
 * applyHostValue runs. Target edits arrive through the binding's callback, which refreshes the
 * stored value and tells the listeners inside a change gesture. The notifyHost flag keeps the two
 * paths apart: from beginTick to endTick, and during applyHostValue's own write, callbacks are
 * dropped, so a host value is not echoed back.
 */
#include "engine/script_host_parameter.h"

#include "engine/automation_records.h"
#include "engine/host_binding_values.h"
#include "foundation/identifiers.h"

#include <cmath>

namespace tolvin
{
namespace
{
    /** A gesture ends at the first tick at least this long after the tick before its last change. */
    constexpr std::uint64_t gestureQuietMs = 100;

    /** The name an unbound slot shows. */
    const juce::String unboundSlotName { "-" };

    juce::String cut (const juce::String& text, int maximumStringLength)
    {
        return maximumStringLength >= 1 ? text.substring (0, maximumStringLength) : text;
    }
} // namespace

ScriptHostParameter::ScriptHostParameter (const juce::ParameterID& parameterId, const juce::String& parameterName,
                                          std::optional<HostParameterPlaceholder> slotPlaceholder)
    : juce::AudioProcessorParameterWithID (parameterId, parameterName), placeholder (std::move (slotPlaceholder))
{
}

ScriptHostParameter::~ScriptHostParameter()
{
    // The binding goes first, so no target change can open another gesture after the last one has
    // ended.
    unbind();
    endGesture();
}

float ScriptHostParameter::getValue() const
{
    return value.load();
}

void ScriptHostParameter::setValue (float newValue)
{
    // NaN would pass through jlimit and, being unequal to everything, mark a change on each call.
    if (std::isnan (newValue))
        return;

    const auto clamped = juce::jlimit (0.0f, 1.0f, newValue);

    // The value is stored before the mark is set, so whoever sees the mark also finds the value.
    // With 1.0 stored, 1.3 clamps to 1.0 and marks nothing.
    if (value.exchange (clamped) != clamped)
        hostChanged = true;
}

float ScriptHostParameter::getDefaultValue() const
{
    return withBinding ([] (const auto& kind) { return kind.getDefaultValue(); });
}

juce::String ScriptHostParameter::getName (int maximumStringLength) const
{
    if (! placeholder.has_value())
        return name;

    return placeholder->name.has_value() ? cut (*placeholder->name, maximumStringLength) : unboundSlotName;
}

juce::String ScriptHostParameter::getLabel() const
{
    return withBinding ([] (const auto& kind) { return kind.getUnit(); });
}

int ScriptHostParameter::getNumSteps() const
{
    const auto choices = withBinding ([] (const auto& kind) { return kind.getNumChoices(); });
    return choices >= 2 && choices <= maxHostChoices ? choices : 0;
}

bool ScriptHostParameter::isDiscrete() const
{
    return getNumSteps() != 0;
}

juce::String ScriptHostParameter::getText (float normalisedValue, int maximumStringLength) const
{
    return cut (withBinding ([=] (const auto& kind) { return kind.getText (normalisedValue); }), maximumStringLength);
}

float ScriptHostParameter::getValueForText (const juce::String& text) const
{
    return withBinding ([&] (const auto& kind) { return kind.getValueForText (text); });
}

bool ScriptHostParameter::isAutomatable() const
{
    return ! placeholder.has_value() || placeholder->automatable;
}

void ScriptHostParameter::setTarget (const AutomationParameterRecord&, const DataTree& newTarget,
                                     const juce::String& newName)
{
    if (placeholder.has_value())
        placeholder = HostParameterPlaceholder { newName, true };

    auto callback = [this] { targetValueChanged(); };

    if (newTarget.getType() == ids::ChoiceParameter)
        binding.emplace<ChoiceParameterMainTreeBinding> (newTarget, callback);
    else
        binding.emplace<FloatParameterBinding> (newTarget, callback);

    // Also drops a host value still waiting for the previous target, which must not reach the new
    // one.
    updateValueFromTarget();
    target = newTarget;
}

void ScriptHostParameter::unbind()
{
    // The stored value keeps its last number; only the conversions change to the unbound ones.
    binding.emplace<FloatParameterBinding>();
    target = {};
}

void ScriptHostParameter::updateValueFromTarget()
{
    value = withBinding ([] (const auto& kind) { return kind.getValue(); });
    // The value now mirrors the target, so a host value not yet written is superseded.
    hostChanged = false;
}

void ScriptHostParameter::targetValueChanged()
{
    // The stored value is not refreshed here either.
    if (! notifyHost)
        return;

    if (! gesture.open)
    {
        beginChangeGesture();
        gesture.open = true;
    }

    // Stamped with the latest tick, not the present time: after a change following tick 1000, a
    // tick at 1090 keeps the gesture open and one at 1120 ends it. Each further change moves the
    // stamp on.
    gesture.lastChange = gesture.lastTick;
    updateValueFromTarget();
    sendValueChangedMessageToListeners (getValue());
}

void ScriptHostParameter::applyHostValue()
{
    // The mark is cleared before the value is read, so a setValue in between marks again and is
    // not lost. It is cleared without a target too.
    if (! hostChanged.exchange (false) || ! target.isValid())
        return;

    const auto targetValue =
        withBinding ([normalised = value.load()] (const auto& kind) { return kind.getTargetValue (normalised); });

    // The binding hears the write and calls back; the host already knows this value.
    const juce::ScopedValueSetter<bool> quiet (notifyHost, false);
    target.setProperty (ids::value, targetValue, nullptr);
}

void ScriptHostParameter::beginTick (std::uint32_t nowMs)
{
    notifyHost = false;
    const std::uint64_t now = nowMs;

    // Unsigned: a counter that wrapped since the last change also ends the gesture.
    if (gesture.open && now - gesture.lastChange >= gestureQuietMs)
        endGesture();

    gesture.lastTick = now;
}

bool ScriptHostParameter::isFreeSlot() const noexcept
{
    // An empty declared name still holds the slot, as only the presence of a name counts.
    return ! placeholder.has_value() || ! placeholder->name.has_value();
}

void ScriptHostParameter::resetSlot()
{
    if (placeholder.has_value())
        placeholder = HostParameterPlaceholder {};

    endGesture();
    gesture.lastTick = 0;
    unbind();
}

void ScriptHostParameter::endGesture()
{
    if (! gesture.open)
        return;

    endChangeGesture();
    gesture.open = false;
    gesture.lastChange = Gesture::noChange;
}
} // namespace tolvin
