#pragma once

#include "engine/parameter_messages.h"
#include "engine/parameter_with_callback.h"
#include "engine/port.h"
#include "foundation/data_tree.h"

#include <optional>
#include <utility>
#include <vector>

namespace tolvin
{
/** The choices of a node class: texts in engine order (a choice's index in
    this list is what the node reads) and the default text. */
struct ChoiceList
{
    std::vector<juce::Identifier> choices;
    juce::Identifier defaultChoice;
};

/** Logs that the requested text is none of the list's choices, naming the
    property by the given text; what findChoice reports. */
void reportUnexpectedChoice (const ChoiceList& list, const juce::String& requested, const juce::String& propertyName);

/** The list's choice whose text is the requested one, or null. */
const juce::Identifier* findListedChoice (const ChoiceList& list, const juce::String& requested) noexcept;

/** The requested text when it is one of the list's choices, else the list's
    default text after a warning naming the property by nameProvider() (called
    only then). */
template <typename NameProvider>
juce::Identifier findChoice (const ChoiceList& list, const juce::String& requested, NameProvider&& nameProvider)
{
    if (const auto* choice = findListedChoice (list, requested))
        return *choice;

    reportUnexpectedChoice (list, requested, nameProvider());
    return list.defaultChoice;
}

/** A node setting that is one of a fixed set of names: the tree's child
    ("ChoiceParameter": "value", "defaultValue" and "exposed" as texts) holds
    the choice as text, the node reads it as an index into its own list.

        ChoiceParameterOptionalCallback<0> mode { ids::mode, { ids::lowShelf, ids::highShelf },
                                                  tree, ids::lowShelf };
        ... if (mode.getIndex() == 1) ...

    "exposed" (read once) restricts and orders the choices a user is offered;
    a value that is not exposed falls back to the default, else to the first
    exposed choice. withCallback 1 adds setCallback: the function runs after
    every "value" notification, on the tree's thread. A node may register the
    parameter as a port ("Choice Parameter Input"). It must not move. */
template <int withCallback>
class ChoiceParameterOptionalCallback final : public Port,
                                              public DataTree::Listener,
                                              public ParameterCallbackBase<withCallback>
{
public:
    /** One exposed choice: its text and its index in the node's list. */
    struct ExposedChoice
    {
        juce::Identifier text;
        int index;
    };

    /** Reads the child named `name` of the node tree (created when missing) and listens to it. */
    ChoiceParameterOptionalCallback (const juce::Identifier& name, std::vector<juce::Identifier> choices,
                                     const DataTree& nodeTree, const juce::Identifier& defaultChoice);

    juce::String getType() const override { return "Choice Parameter Input"; }
    bool isInput() const override { return true; }

    /** The index of the current choice in the node's list. */
    int getIndex() const noexcept { return value; }
    /** The choices offered, in the order offered. */
    const std::vector<ExposedChoice>& getExposedChoices() const noexcept { return exposed; }

    void propertyChanged (DataTree& tree, const juce::Identifier& property) override;

private:
    void readExposedChoices();
    juce::Identifier readChoice (ParameterProperty property) const;
    const ExposedChoice* findExposed (const juce::Identifier& text) const;
    void handleDefaultValue();
    void handleValue();

    ChoiceList choiceList;
    std::vector<ExposedChoice> exposed;
    DataTree tree;
    // Made once the tree is found; the parameter has no messages without one.
    std::optional<ParameterMessages> messages;
    int value = 0;
};
} // namespace tolvin
