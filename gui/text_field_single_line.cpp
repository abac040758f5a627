#include "gui/text_field.h"

namespace tolvin
{
void TextField::SingleLineCallbacks::setup (TextField& field)
{
    auto& label = field.child.emplace<juce::Label>();

    // The field's mouse callbacks fire for presses on the label and on its editor.
    label.addMouseListener (&field, true);
    field.addAndMakeVisible (label);
    label.setBorderSize ({});
    // The label hands its editor-related colours to each editor it opens.
    label.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    label.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);

    // The label calls onEditorHide first and onTextChange afterwards only when the
    // editor's text became its own, so after Return (or a focus loss that keeps the
    // edit) with a changed text the edit counts as confirmed when the command arrives.
    label.onEditorShow = [&field, &label]
    {
        field.valueAtEditStart = field.value;
        auto* editor = label.getCurrentTextEditor();
        editor->setIndents (0, 0);
        editor->setBorder ({});
        editor->setJustification (field.justify);
        // Every change typed reaches "value" at once.
        editor->onTextChange = [&field, editor] { field.writeValue (editor->getText()); };
        label.onEditorHide = [&field] { field.postEndOfEdit (true); };
        label.onTextChange = [&field] { field.editCancelled = false; };
    };

    for (const auto effect : { Effect::editable, Effect::value, Effect::font, Effect::justification,
                               Effect::backgroundColour, Effect::textColour, Effect::caretAndHighlight })
        apply (field, label, effect);
}

void TextField::SingleLineCallbacks::apply (TextField& field, juce::Label& label, Effect effect)
{
    switch (effect)
    {
        case Effect::editable:
            label.setEditable (field.editable, false, field.cancelOnDefocus);
            label.setMouseCursor (field.getMouseCursor());
            break;
        case Effect::value:
            if (auto* editor = label.getCurrentTextEditor())
                editor->setText (field.value, false);
            else
                label.setText (field.value, juce::dontSendNotification);
            break;
        case Effect::font: label.setFont (field.makeFont()); break;
        case Effect::justification: label.setJustificationType (field.justify); break;
        case Effect::backgroundColour: label.setColour (juce::Label::backgroundColourId, field.backgroundColor); break;
        case Effect::textColour:
            label.setColour (juce::Label::textColourId, field.textColor);
            label.setColour (juce::Label::textWhenEditingColourId, field.textColor);
            break;
        case Effect::caretAndHighlight:
            label.setColour (juce::CaretComponent::caretColourId, field.caretColor);
            label.setColour (juce::TextEditor::highlightColourId, field.highlightColor);
            label.setColour (juce::TextEditor::highlightedTextColourId, field.highlightedTextColor);
            break;
    }
}
} // namespace tolvin
