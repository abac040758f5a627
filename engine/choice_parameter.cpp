/*
 * Keeps a node's integer choice index in step with the texts in its parameter tree. The
 * constructor finds or creates the child, reads the exposed choices, fills in missing properties
 * and evaluates them, and only then listens for changes. Later changes come in through
 * propertyChanged and run the same two handlers, which log texts that are unknown or not exposed
 * and fall back to a usable choice.
 */
#include "engine/choice_parameter.h"

#include "engine/parameter_tree.h"
#include "engine/unexpected_value_warning.h"
#include "foundation/array_map.h"
#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "foundation/value_helpers.h"

namespace tolvin
{
namespace
{
    // The warning lists at most this many of the expected choices.
    constexpr std::size_t maxListedChoices = 50;
} // namespace

// The result points into the list's own vector, so it is valid only while that vector is
// unchanged.
const juce::Identifier* findListedChoice (const ChoiceList& list, const juce::String& requested) noexcept
{
    for (const auto& choice : list.choices)
        if (choice.toString() == requested)
            return &choice;
    return nullptr;
}

void reportUnexpectedChoice (const ChoiceList& list, const juce::String& requested, const juce::String& propertyName)
{
    warnUnexpectedValue (propertyName, requested.toStdString(), list.choices, maxListedChoices,
                         list.defaultChoice.toString().toStdString(),
                         [] (const juce::Identifier& choice) { return choice.toString(); });
}

template <int withCallback>
ChoiceParameterOptionalCallback<withCallback>::ChoiceParameterOptionalCallback (const juce::Identifier& name,
                                                                                std::vector<juce::Identifier> choices,
                                                                                const DataTree& nodeTree,
                                                                                const juce::Identifier& defaultChoice)
    : Port (name), choiceList { std::move (choices), defaultChoice }
{
    // Without a valid child the constructor stops here: the index stays 0, no listener is added
    // and messages stays empty, so nothing that dereferences messages may run.
    tree = getOrCreateParameterTree (nodeTree, name, ids::ChoiceParameter);
    if (! tree.isValid())
        return;

    checkParameterType (tree, ids::ChoiceParameter);
    messages.emplace (tree);
    // Must follow the creation of messages, whose path it uses, and precede the handlers, which
    // look choices up in the exposed list.
    readExposedChoices();

    // The default is filled in before the value, because a missing value is copied from it.
    if (! tree.hasProperty (ids::defaultValue))
        tree.setProperty (ids::defaultValue, choiceList.defaultChoice.toString(), nullptr);
    if (! tree.hasProperty (ids::value))
        tree.setProperty (ids::value, tree.getProperty (ids::defaultValue), nullptr);
    // Only a missing property is written, with the list just read; a present one keeps its
    // contents even when entries were ignored.
    if (! tree.hasProperty (ids::exposed))
    {
        var::ArrayMap texts;
        for (const auto& choice : exposed)
            texts.array.add (choice.text.toString());
        tree.setProperty (ids::exposed, var::ArrayMap::clone (texts), nullptr);
    }

    handleDefaultValue();
    handleValue();
    // Listening starts last, so the properties written above do not call back into a half-built
    // parameter.
    tree.addListener (this);
}

template <int withCallback>
void ChoiceParameterOptionalCallback<withCallback>::readExposedChoices()
{
    const auto& path = messages->getPath();
    const auto contents = readArrayProperty<juce::Identifier> (tree, "string");

    for (const auto& error : contents.errors)
        logLua (logErr, error);

    // No usable entries, as with a missing or empty array, exposes every choice in engine order.
    if (contents.values.empty())
    {
        for (std::size_t i = 0; i < choiceList.choices.size(); ++i)
            exposed.push_back ({ choiceList.choices[i], static_cast<int> (i) });
        return;
    }

    // Exposed order is the array's, but each entry keeps its engine index. With choices a, b, c
    // and the array c, a, c, x, the result is c (2) and a (0); the second c and the unknown x are
    // logged and dropped.
    for (const auto& text : contents.values)
    {
        const auto& choices = choiceList.choices;
        const auto found = std::find (choices.begin(), choices.end(), text);

        if (found == choices.end())
            luaError ("{}.{}: value '{}' cannot be matched in the engine, ignoring.", path, ids::exposed.toString(),
                      text.toString());
        else if (findExposed (text) != nullptr)
            luaError ("{}.{}: value '{}' cannot be used more than once, ignoring.", path, ids::exposed.toString(),
                      text.toString());
        else
            exposed.push_back ({ text, static_cast<int> (found - choices.begin()) });
    }
}

// Unknown text is logged and replaced by the node class's default, not by the tree's
// "defaultValue". Needs messages, so the tree must be valid.
template <int withCallback>
juce::Identifier ChoiceParameterOptionalCallback<withCallback>::readChoice (ParameterProperty property) const
{
    const auto requested = tree.getProperty (getIdentifier (property)).toString();
    if (const auto* choice = findListedChoice (choiceList, requested))
        return *choice;

    messages->unexpectedChoice (property, choiceList, requested);
    return choiceList.defaultChoice;
}

template <int withCallback>
auto ChoiceParameterOptionalCallback<withCallback>::findExposed (const juce::Identifier& text) const
    -> const ExposedChoice*
{
    for (const auto& choice : exposed)
        if (choice.text == text)
            return &choice;

    return nullptr;
}

template <int withCallback>
void ChoiceParameterOptionalCallback<withCallback>::propertyChanged (DataTree&, const juce::Identifier& property)
{
    handleParameterPropertyChange (
        *messages, property, [this] { handleDefaultValue(); }, [this] { handleValue(); });
}

template <int withCallback>
void ChoiceParameterOptionalCallback<withCallback>::handleDefaultValue()
{
    const auto defaultChoice = readChoice (ParameterProperty::defaultValue);

    // Only a warning: a default that is not exposed stays in the tree, and handleValue then skips
    // it as a fallback.
    if (findExposed (defaultChoice) == nullptr)
        messages->choiceNotExposed (ParameterProperty::defaultValue, defaultChoice);

    // While a value is present, a new default leaves the current index alone.
    if (! tree.hasProperty (ids::value))
        handleValue();
}

template <int withCallback>
void ChoiceParameterOptionalCallback<withCallback>::handleValue()
{
    // Reached when no entry of the array matched a choice, or the node has no choices; index 0
    // then stands in without reading the value.
    if (exposed.empty())
    {
        value = 0;
    }
    else
    {
        const auto requested = readChoice (ParameterProperty::value);

        // With choices a, b, c and c, a exposed, the value "c" gives index 2. The value "b" is
        // listed but not exposed, so a default of "a" gives 0, and a default of "b" gives the
        // first exposed choice, c, hence 2.
        if (const auto* current = findExposed (requested))
        {
            value = current->index;
        }
        else
        {
            messages->choiceNotExposed (ParameterProperty::value, requested);
            const auto* fallback = findExposed (readChoice (ParameterProperty::defaultValue));
            value = (fallback != nullptr ? fallback : &exposed.front())->index;
        }
    }

    // Runs on every path, even when the index came out the same.
    this->notifyCallback();
}

// The member definitions live in this source file, so other files can link only against the two
// variants instantiated here.
template class ChoiceParameterOptionalCallback<0>;
template class ChoiceParameterOptionalCallback<1>;
} // namespace tolvin
