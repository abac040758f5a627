#pragma once

#include "engine/choice_parameter.h"
#include "foundation/data_tree.h"
#include "foundation/unique_function.h"
#include "foundation/warn_if_child_changed.h"

#include <atomic>
#include <utility>
#include <vector>

namespace tolvin
{
/** Binds a host parameter to a "ChoiceParameter" target: the host steps
    through the texts of "exposed" (read once), shown under the display names
    of the target's child named "text" (read once; later edits of that child
    are warned about and ignored). Defaults and values that are not listed are
    replaced by the current default, with a warning; nothing is written back.
    It follows "defaultValue" and "value" and calls the callback after every
    re-read of "value".

    Built, changed and destroyed on the message thread; a host may call the
    const conversions other than getValue from any thread. Listens to its
    target, so it must not move. */
class ChoiceParameterMainTreeBinding final : public DataTree::Listener
{
public:
    /** Reads the target and listens to it; the callback is not called here. */
    ChoiceParameterMainTreeBinding (const DataTree& target, UniqueFunction<void()> callback = {});

    /** The current choice, normalised: its index over the last index (message thread). */
    float getValue() const;
    /** The default choice, normalised. */
    float getDefaultValue() const noexcept;
    /** The display name of the choice of a normalised value. */
    juce::String getText (float normalised) const;
    /** The normalised value of the choice whose display name is the text; the default when none is. */
    float getValueForText (const juce::String& text) const;
    /** The number of choices. */
    int getNumChoices() const noexcept { return static_cast<int> (names.size()); }
    /** Choices have no unit: empty. */
    juce::String getUnit() const { return {}; }
    /** What the target's "value" holds for a normalised value: the choice's text ("error" without choices). */
    juce::var getTargetValue (float normalised) const;

    /** The choice text of a normalised value; "error" without choices. */
    juce::String getChoiceName (float normalised) const;
    /** The current choice text (message thread). */
    const juce::String& getValueText() const noexcept { return valueText; }
    /** The current default choice text (message thread). */
    const juce::String& getDefaultText() const noexcept { return defaultText; }

    void propertyChanged (DataTree& tree, const juce::Identifier& property) override;

private:
    float normalisedOf (const juce::String& name, float fallback) const noexcept;
    void readDisplayNames();
    void handleDefaultValue();
    void handleValue();

    DataTree target;
    ChoiceList choices;
    juce::String defaultText;
    juce::String valueText;
    std::vector<juce::Identifier> names;
    WarnIfChildChanged textWatcher;
    std::vector<std::pair<juce::String, juce::String>> displayNames;
    // defaultText normalised, kept for hosts reading the default from other threads.
    std::atomic<float> defaultNormalised { 0.0f };
    UniqueFunction<void()> callback;

    JUCE_DECLARE_NON_COPYABLE (ChoiceParameterMainTreeBinding)
};
} // namespace tolvin
