#include "gui/text_field.h"

namespace tolvin
{
void TextField::MultiLineCallbacks::setup (TextField& field)
{
    auto& editor = field.child.emplace<juce::TextEditor>();

    // The field's mouse callbacks fire for presses on the editor.
    editor.addMouseListener (&field, true);
    field.addAndMakeVisible (editor);
    editor.setMultiLine (true, true);
    editor.setReturnKeyStartsNewLine (true);
    editor.setIndents (0, 0);
    editor.setBorder ({});
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);

    // An edit starts with its first change and ends with Escape or the loss of
    // the focus; there is no Return callback, Return starting a new line.
    editor.onTextChange = [&field, &editor]
    {
        if (! field.editStartRecorded)
        {
            field.valueAtEditStart = field.value;
            field.editStartRecorded = true;
        }
        field.writeValue (editor.getText());
    };
    editor.onFocusLost = [&field, &editor]
    {
        editor.setHighlightedRegion ({});
        field.postEndOfEdit (false);
    };
    editor.onEscapeKey = [&field] { field.postEndOfEdit (true); };

    // Applying the font to all text also re-colours it, so it follows the colours.
    for (const auto effect : { Effect::editable, Effect::value, Effect::font, Effect::justification,
                               Effect::backgroundColour, Effect::font, Effect::textColour, Effect::caretAndHighlight })
        apply (field, editor, effect);
}

void TextField::MultiLineCallbacks::apply (TextField& field, juce::TextEditor& editor, Effect effect)
{
    switch (effect)
    {
        case Effect::editable:
            editor.setReadOnly (! field.editable);
            editor.setMouseCursor (field.getMouseCursor());
            apply (field, editor, Effect::caretAndHighlight);
            break;
        case Effect::value: editor.setText (field.value, false); break;
        case Effect::font: editor.applyFontToAllText (field.makeFont()); break;
        case Effect::justification: editor.setJustification (field.justify); break;
        case Effect::backgroundColour:
            editor.setColour (juce::TextEditor::backgroundColourId, field.backgroundColor);
            break;
        case Effect::textColour:
            editor.setColour (juce::TextEditor::textColourId, field.textColor);
            apply (field, editor, Effect::font);
            break;
        case Effect::caretAndHighlight:
            // A read-only editor shows no selection: its selected text looks like the rest.
            editor.setColour (juce::CaretComponent::caretColourId, field.caretColor);
            editor.setColour (juce::TextEditor::highlightColourId,
                              field.editable ? field.highlightColor : juce::Colours::transparentBlack);
            editor.setColour (juce::TextEditor::highlightedTextColourId,
                              field.editable ? field.highlightedTextColor : field.textColor);
            break;
    }
}
} // namespace tolvin
