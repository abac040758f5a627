/*
 * Translates between the choice texts in a target tree and a host's normalised positions. The
 * constructor fixes the list of names and settles a default, then runs the same handlers that
 * later property changes reach through propertyChanged. Those handlers pass the tree's texts
 * through findChoice and keep the results in defaultText, valueText and defaultNormalised, from
 * which the getters answer. Texts shown to the host go through displayNames, a list pairing
 * internal with shown names that is filled once.
 */
#include "engine/choice_parameter_main_tree_binding.h"

#include "engine/host_binding_values.h"
#include "engine/parameter_tree.h"
#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "foundation/value_helpers.h"

#include <algorithm>

namespace tolvin
{
namespace
{
    // The name of a choice list without any choice.
    const juce::String noChoiceName { "error" };

    /** The first of the names whose text is the text, compared exactly. */
    auto findName (const std::vector<juce::Identifier>& names, const juce::String& text)
    {
        return std::find_if (names.begin(), names.end(), [&] (const auto& name) { return name.toString() == text; });
    }
} // namespace

ChoiceParameterMainTreeBinding::ChoiceParameterMainTreeBinding (const DataTree& targetTree,
                                                                UniqueFunction<void()> changeCallback)
    : target (targetTree), names (readHostChoiceList<juce::Identifier> (targetTree, "string")),
      textWatcher (targetTree, ids::text)
{
    // The first listed of "defaultValue" and "value", else the first choice.
    auto initialDefault = names.empty() ? juce::Identifier (noChoiceName) : names.front();

    for (const auto& property : { ids::defaultValue, ids::value })
    {
        const auto found = findName (names, target.getProperty (property).toString());

        if (target.hasProperty (property) && found != names.end())
        {
            initialDefault = *found;
            break;
        }
    }

    // findChoice falls back on the default stored here, so one has to be in place before the first
    // handler runs.
    choices = { names, initialDefault };
    defaultText = initialDefault.toString();

    // The default goes first because handleValue uses defaultText when the target has no "value".
    handleDefaultValue();
    handleValue();
    readDisplayNames();

    // Set only after the reads above, which therefore find an empty callback; listening starts
    // last, once the state it updates is filled.
    callback = std::move (changeCallback);
    target.addListener (this);
}

void ChoiceParameterMainTreeBinding::readDisplayNames()
{
    const auto path = getObjectPath (target);
    const auto textProperty = ids::text.toString();
    const auto texts = target.getChildWithProperty (ids::objectName, textProperty);

    if (! texts.isValid())
        luaWarning ("No '{}' property found for the '{}' parameter, host automation will show internal names.",
                    textProperty, path);

    for (const auto& name : names)
    {
        auto displayName = name.toString();

        if (texts.isValid())
        {
            const auto& entry = texts.getProperty (name);

            if (entry.isString())
                displayName = entry.toString();
            else if (entry.isVoid())
                luaWarning ("Could not find entry for '{}' in the {}.{} property, host automation will show "
                            "internal name.",
                            name.toString(), path, textProperty);
            else
                luaWarning ("Non-string entry found for '{}' in the {}.{} property, host automation will show "
                            "internal name.",
                            name.toString(), path, textProperty);
        }

        // Names without a usable entry are stored too, paired with themselves, so text lookups
        // work for every choice.
        displayNames.emplace_back (name.toString(), displayName);
    }
}

float ChoiceParameterMainTreeBinding::normalisedOf (const juce::String& name, float fallback) const noexcept
{
    const auto count = names.size();
    const auto found = findName (names, name);

    // A single choice would divide by zero below, as count - 1 is 0, so it takes the fallback like
    // an unlisted name.
    if (count < 2 || found == names.end())
        return fallback;

    // The fourth of five names has index 3 and gives 3 / 4 = 0.75; the first gives 0 and the last
    // 1.
    return static_cast<float> (found - names.begin()) / static_cast<float> (count - 1);
}

juce::String ChoiceParameterMainTreeBinding::getChoiceName (float normalised) const
{
    if (names.empty())
        return noChoiceName;

    return names[static_cast<std::size_t> (choiceIndexForNormalised (static_cast<int> (names.size()), normalised))]
        .toString();
}

float ChoiceParameterMainTreeBinding::getValue() const
{
    return normalisedOf (valueText, getDefaultValue());
}

float ChoiceParameterMainTreeBinding::getDefaultValue() const noexcept
{
    return defaultNormalised;
}

juce::String ChoiceParameterMainTreeBinding::getText (float normalised) const
{
    const auto name = getChoiceName (normalised);
    const auto pair =
        std::find_if (displayNames.begin(), displayNames.end(), [&] (const auto& p) { return p.first == name; });

    return pair != displayNames.end() ? pair->second : name;
}

float ChoiceParameterMainTreeBinding::getValueForText (const juce::String& text) const
{
    // When two choices share a display name the first one wins, so the later one cannot be reached
    // by its text.
    const auto pair =
        std::find_if (displayNames.begin(), displayNames.end(), [&] (const auto& p) { return p.second == text; });

    return pair != displayNames.end() ? normalisedOf (pair->first, getDefaultValue()) : getDefaultValue();
}

juce::var ChoiceParameterMainTreeBinding::getTargetValue (float normalised) const
{
    return getChoiceName (normalised);
}

void ChoiceParameterMainTreeBinding::propertyChanged (DataTree& tree, const juce::Identifier& property)
{
    if (tree != target)
        return;

    handleParameterPropertyChange (
        target, property, [this] { handleDefaultValue(); }, [this] { handleValue(); });
}

void ChoiceParameterMainTreeBinding::handleDefaultValue()
{
    // Without the property the last default stands, so removing "defaultValue" does not bring back
    // the first choice.
    const auto requested = target.getProperty (ids::defaultValue, defaultText).toString();
    const auto chosen = findChoice (choices, requested, makePropertyPathGetter (target, ids::defaultValue));

    defaultText = chosen.toString();
    choices.defaultChoice = chosen;
    defaultNormalised = normalisedOf (defaultText, 0.0f);

    // A target without "value" takes its current choice from the default, so the choice must be
    // read again and the callback told; when "value" is present, valueText stays as it is.
    if (! target.hasProperty (ids::value))
        handleValue();
}

void ChoiceParameterMainTreeBinding::handleValue()
{
    const auto requested = target.getProperty (ids::value, defaultText).toString();
    valueText = findChoice (choices, requested, makePropertyPathGetter (target, ids::value)).toString();

    // valueText is already stored, so a callback that calls getValue sees the new choice; it runs
    // even if the text did not change.
    if (callback)
        callback();
}
} // namespace tolvin
