/*
 * Keeps one child, a label or a text editor, in step with the node's text properties and settles
 * how each edit ends. A change seen by the property group becomes an Effect, which applyEffect
 * hands to the callbacks of whichever child exists. Typed text goes the other way, through
 * writeValue into the node. The child's callbacks only post the end of an edit; handleCommand
 * later confirms or restores, going by the flags and the start text they left.
 */
#include "gui/text_field.h"

#include "foundation/identifiers.h"
#include "gui/text_field_look_and_feel.h"
#include "gui/widget_lua_callbacks.h"

#include <algorithm>

namespace tolvin
{
namespace
{
    namespace defaults
    {
        // applyProperties hands these to the group by address, so each is a named object of its
        // member's type.
        constexpr bool multiline = false;
        constexpr bool editable = false;
        constexpr bool cancelOnDefocus = true;
        constexpr bool underline = false;
        const juce::String value;
        const juce::String font;
        constexpr float fontSize = 12.0f;
        constexpr float tracking = 1.0f;
        constexpr float extraKerning = 0.0f;
        const juce::Justification justify { juce::Justification::centred };
        // Alpha 0, so by default naturalHitTest takes only points on or near the text.
        const juce::Colour backgroundColor { 0x00000000 };
        const juce::Colour textColor { 0xFFFFFFFF };
        const juce::Colour caretColor { 0xFFFFFFFF };
        // Light blue at half opacity.
        const juce::Colour highlightColor { 0x80ADD8E6 };
        const juce::Colour highlightedTextColor { 0xFFFFFFFF };
    } // namespace defaults
} // namespace

TextField::TextField (const DataTree& node, ProjectResources& resourcesToUse)
    : GUIComponent (node), resources (resourcesToUse), properties (node, *this)
{
    // The label or editor takes the keyboard focus, not the field.
    setWantsKeyboardFocus (false);
    setLookAndFeel (&sharedLookAndFeel.get());
    // Setup copies the members into the child, so it has to come after the group is constructed.
    buildChild();
}

TextField::~TextField()
{
    // The shared look-and-feel goes with the last field, which must let go of it first.
    if (sharedLookAndFeel.isLastShare())
        setLookAndFeel (nullptr);
}

juce::MouseCursor TextField::getMouseCursor()
{
    // The callbacks copy this result onto the child whenever "editable" is applied, because the
    // child covers the field.
    return editable ? juce::MouseCursor (juce::MouseCursor::IBeamCursor) : GUIComponent::getMouseCursor();
}

void TextField::focusOfChildComponentChanged (FocusChangeType cause)
{
    // This runs for focus gained and lost, hence the test. Opening the editor moves the focus and
    // enters here again, where showEditor does nothing for an editor already open.
    if (hasKeyboardFocus (true))
        if (auto* label = std::get_if<juce::Label> (&child))
            label->showEditor();

    GUIComponent::focusOfChildComponentChanged (cause);
}

void TextField::resized()
{
    if (auto* component = getChild())
        component->setBounds (getLocalBounds());
}

void TextField::handleCommand (int commandId)
{
    if (commandId != endOfEditCommandId)
        return;

    // With "abc" at the start and "abcd" typed, a cancel restores "abc" and sends "abcd"; a cancel
    // with the text unchanged sends nothing.
    if (editCancelled)
    {
        // An editor's edit has no start to go back to until its text changed.
        const bool nothingToUndo =
            (std::holds_alternative<juce::TextEditor> (child) && ! editStartRecorded) || value == valueAtEditStart;
        if (! nothingToUndo)
        {
            // Copied first, because the write below makes the group update value.
            const auto discarded = value;
            writeValue (valueAtEditStart);
            broadcastLuaEvent (*this, "editCanceled", discarded);
        }
    }
    else
    {
        // An editor that loses the focus gets here even when its text never changed.
        broadcastLuaEvent (*this, "editConfirmed", {});
    }

    // Focus that has already moved outside the field is left where it went.
    if (hasKeyboardFocus (true))
        if (auto* parent = getParentComponent())
            parent->grabKeyboardFocus();

    editCancelled = false;
    // Lets the next edit's first change record a new start; a stale flag would make a cancel
    // restore an older text.
    editStartRecorded = false;
}

bool TextField::naturalHitTest (int x, int y, int expandX, int expandY)
{
    if (! backgroundColor.isTransparent())
        return true;

    const auto px = static_cast<float> (x);
    const auto py = static_cast<float> (y);

    if (auto* label = std::get_if<juce::Label> (&child))
    {
        auto& text = sharedLookAndFeel.get().getGlyphCache().getArrangement (value, label->getFont(),
                                                                             static_cast<float> (getWidth()));
        // The cached arrangement is shared and justifyGlyphs moves its glyphs in place, so they
        // are placed anew for this field's size before being measured.
        text.justifyGlyphs (0, text.getNumGlyphs(), 0.0f, 0.0f, static_cast<float> (getWidth()),
                            static_cast<float> (getHeight()), justify);
        // The count of -1 takes in all glyphs; false leaves white space out of the bounds.
        return hitsTextBounds (px, py, text.getBoundingBox (0, -1, false), expandX, expandY);
    }

    if (auto* editor = std::get_if<juce::TextEditor> (&child))
    {
        // The bounds are a list of rectangles tested one by one, so the empty space beside a short
        // line is no hit.
        const auto bounds = editor->getTextBounds ({ 0, value.length() });
        return std::any_of (bounds.begin(), bounds.end(),
                            [&] (const juce::Rectangle<int>& r)
                            { return hitsTextBounds (px, py, r.toFloat(), expandX, expandY); });
    }

    return true;
}

bool TextField::hitsTextBounds (float x, float y, juce::Rectangle<float> bounds, int expandX, int expandY) const
{
    const auto ex = static_cast<float> (expandX);
    const auto ey = static_cast<float> (expandY);
    const auto left = bounds.getX() - ex;
    const auto top = bounds.getY() - ey;
    // Left and top edges hit, right and bottom do not: x = 10, width 20 and margin 5 give 5 <= x <
    // 35. A margin of -15 would make the width -10, so it is held at 0 and nothing hits.
    return x >= left && y >= top && x < left + std::max (0.0f, bounds.getWidth() + 2.0f * ex)
           && y < top + std::max (0.0f, bounds.getHeight() + 2.0f * ey);
}

void TextField::applyProperties()
{
    using Group = PropGroup<TextField>;
    using Flag = Group::Prop<bool>;
    using Text = Group::Prop<juce::String>;
    using Number = Group::Prop<float>;
    using Colour = Group::Prop<juce::Colour>;

    auto& group = properties;
    // Label and editor are different types, so this change replaces the child instead of sending
    // an Effect.
    group.apply (multiline,
                 Flag { ids::multiline, &defaults::multiline, [] (TextField& field) { field.buildChild(); } });
    group.apply (editable, Flag { ids::editable, &defaults::editable, &onChange<Effect::editable> });
    // The label takes this flag in the same setEditable call as "editable", so the two share one
    // effect.
    group.apply (cancelOnDefocus,
                 Flag { ids::cancelOnDefocus, &defaults::cancelOnDefocus, &onChange<Effect::editable> });
    group.apply (value, Text { ids::value, &defaults::value, &onChange<Effect::value> });
    // From here to "extraKerning" each property feeds makeFont, so a change in one makes the whole
    // font again.
    group.apply (underline, Flag { ids::underline, &defaults::underline, &onChange<Effect::font> });
    group.apply (font, Text { ids::font, &defaults::font, &onChange<Effect::font> });
    group.apply (fontSize, Number { ids::fontSize, &defaults::fontSize, &onChange<Effect::font> });
    group.apply (tracking, Number { ids::tracking, &defaults::tracking, &onChange<Effect::font> });
    group.apply (extraKerning, Number { ids::extraKerning, &defaults::extraKerning, &onChange<Effect::font> });
    group.apply (justify, Group::Prop<juce::Justification> { ids::justify, &defaults::justify,
                                                             &onChange<Effect::justification> });
    group.apply (backgroundColor,
                 Colour { ids::backgroundColor, &defaults::backgroundColor, &onChange<Effect::backgroundColour> });
    group.apply (textColor, Colour { ids::textColor, &defaults::textColor, &onChange<Effect::textColour> });
    group.apply (caretColor, Colour { ids::caretColor, &defaults::caretColor, &onChange<Effect::caretAndHighlight> });
    group.apply (highlightColor,
                 Colour { ids::highlightColor, &defaults::highlightColor, &onChange<Effect::caretAndHighlight> });
    group.apply (highlightedTextColor, Colour { ids::highlightedTextColor, &defaults::highlightedTextColor,
                                                &onChange<Effect::caretAndHighlight> });
}

// Without a child neither branch runs; nothing is lost, since setup applies every effect to the
// child it builds.
void TextField::applyEffect (Effect effect)
{
    if (auto* label = std::get_if<juce::Label> (&child))
        SingleLineCallbacks::apply (*this, *label, effect);
    else if (auto* editor = std::get_if<juce::TextEditor> (&child))
        MultiLineCallbacks::apply (*this, *editor, effect);
}

void TextField::buildChild()
{
    // Setup puts the new child into the variant, which destroys the old one, so no pointer to the
    // former child may be kept across this call.
    if (multiline)
        MultiLineCallbacks::setup (*this);
    else
        SingleLineCallbacks::setup (*this);
    // The new child starts with empty bounds and the field's own size has not changed, so no
    // resize would come by itself.
    resized();
}

juce::Component* TextField::getChild() noexcept
{
    if (auto* label = std::get_if<juce::Label> (&child))
        return label;
    return std::get_if<juce::TextEditor> (&child);
}

juce::Font TextField::makeFont() const
{
    return resources.getFont (font, { nullptr, fontSize, tracking, extraKerning, underline });
}

void TextField::writeValue (const juce::String& text)
{
    // A refused write leaves the node and value as they were.
    if (properties.mayWrite (ids::value))
        properties.setProperty (ids::value, text, true);
}

void TextField::postEndOfEdit (bool cancelled)
{
    editCancelled = cancelled;
    // Posted, not run at once, so that the label's onTextChange, which follows onEditorHide, can
    // still turn the cancel into a confirm.
    postCommandMessage (endOfEditCommandId);
}
} // namespace tolvin
