#pragma once

#include "engine/choice_parameter_main_tree_binding.h"
#include "engine/float_parameter_binding.h"
#include "foundation/data_tree.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

namespace tolvin
{
struct AutomationParameterRecord;

/** What a reusable slot parameter shows while no declaration holds it. */
struct HostParameterPlaceholder
{
    std::optional<juce::String> name; ///< the declared name while bound; "-" is shown without one
    bool automatable = false;
};

/** A host parameter declared by the script's app.automation: its normalised
    value mirrors a "NumberParameter" or "ChoiceParameter" object of app.audio
    through a binding that converts between the two.

    Target-driven changes reach the host as one change gesture per burst of
    edits, which the engine's tick ends 100 ms after the last one; values the
    host sets are written to the target by applyHostValue at the next tick.

    Thread rule: getValue, setValue, getText and getValueForText may be called
    from any thread; everything else runs on the message thread. */
class ScriptHostParameter final : public juce::AudioProcessorParameterWithID
{
public:
    /** An unbound parameter: converts over 0..1 linearly, value 0, no gesture open.
        Only slot parameters have a placeholder. */
    ScriptHostParameter (const juce::ParameterID& parameterId, const juce::String& parameterName,
                         std::optional<HostParameterPlaceholder> placeholder = std::nullopt);
    /** Releases the binding and the target, then ends an open gesture. */
    ~ScriptHostParameter() override;

    float getValue() const override;
    /** Stores the value clamped to 0..1 and marks a change for applyHostValue; NaN is ignored. */
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    /** The whole name (never shortened); a slot shows its placeholder's name, cut to
        maximumStringLength when that is at least 1, or "-" without one. */
    juce::String getName (int maximumStringLength) const override;
    /** The unit of a number target; empty for a choice target. */
    juce::String getLabel() const override;
    /** The number of choices when between 2 and 2048, else 0. */
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override { return false; }
    /** The binding's text, cut to maximumStringLength when that is at least 1. */
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    bool isAutomatable() const override;

    /** Binds to the target (a resolved "NumberParameter" or "ChoiceParameter"
        object) and takes the target's value; a slot takes the name. */
    void setTarget (const AutomationParameterRecord& record, const DataTree& newTarget, const juce::String& newName);
    /** Clears the target and replaces the binding by an unbound one, so the
        parameter listens to nothing of the tree it was bound to. */
    void unbind();
    /** The bound target object; null while unbound. */
    const DataTree& getTarget() const noexcept { return target; }

    /** Stores the binding's current value, normalised, telling nobody. */
    void updateValueFromTarget();
    /** What the binding calls after re-reading the target's "value": opens a
        gesture when none is, and passes the new value to the listeners. Does
        nothing while host notifications are held back. */
    void targetValueChanged();
    /** Writes the value the host set since the last call into the target's
        "value" (a number, or the choice text), without reporting it back. */
    void applyHostValue();

    /** Tick start: holds back host notifications, ends a gesture whose last
        change lies 100 ms or more before nowMs, and stamps the tick time. */
    void beginTick (std::uint32_t nowMs);
    /** Tick end: target-driven changes reach the host again. */
    void endTick() noexcept { notifyHost = true; }
    /** Whether a change gesture is open on the host side. */
    bool isGestureOpen() const noexcept { return gesture.open; }

    /** Whether slot binding may take this parameter: its placeholder holds no name
        (a parameter without placeholder counts as free). */
    bool isFreeSlot() const noexcept;
    /** Returns a slot to its unused state: no name, not automatable, gesture
        ended, tick time 0, unbound. */
    void resetSlot();

private:
    /** A number target's binding, or a choice target's. Each listens to its
        target, so it is built in place. */
    using Binding = std::variant<FloatParameterBinding, ChoiceParameterMainTreeBinding>;

    template <typename Operation>
    decltype (auto) withBinding (Operation&& operation) const
    {
        return std::visit (std::forward<Operation> (operation), binding);
    }

    void endGesture();

    struct Gesture
    {
        static constexpr std::uint64_t noChange = ~std::uint64_t {};
        std::uint64_t lastTick = 0;          ///< millisecond count of the latest tick
        std::uint64_t lastChange = noChange; ///< tick time of the last target-driven change
        bool open = false;
    };

    Gesture gesture;
    DataTree target;
    Binding binding;
    std::optional<HostParameterPlaceholder> placeholder;
    std::atomic<float> value { 0.0f };
    std::atomic<bool> hostChanged { false };
    bool notifyHost = true;

    JUCE_DECLARE_NON_COPYABLE (ScriptHostParameter)
};
} // namespace tolvin
