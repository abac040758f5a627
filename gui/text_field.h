#pragma once

#include "foundation/project_resources.h"
#include "gui/gui_component.h"
#include "gui/prop_group.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <variant>

namespace tolvin
{
/** The widget of a "TextField" node: shows the node's "value" as text and lets
    the user edit it, on one line (a juce::Label that opens an inline editor) or,
    with "multiline", on several (a juce::TextEditor that is always there).

    Every change the user types is written into "value" at once. When an edit
    ends, the Lua object's "broadcastChange" hears "editConfirmed"; or, when the
    edit was cancelled after the text changed, "value" goes back to the text the
    edit began with and "broadcastChange" hears "editCanceled" with the discarded
    text. Single-line edits end with Return, Escape or the loss of the focus
    (which cancels with "cancelOnDefocus"); multi-line edits with Escape or the
    loss of the focus, Return starting a new line.

    The text properties are read through a property group of the field's own
    beside the common one; absent properties take their defaults and write
    nothing into the node. Message thread only. */
class TextField final : public GUIComponent<juce::Component>
{
public:
    /** The command the field posts to itself when an edit ends. */
    static constexpr int endOfEditCommandId = 0x7F99CCBE;

    /** Reads the node and builds the label or the editor. The resources make the
        fonts and must outlive the field. */
    TextField (const DataTree& node, ProjectResources& resources);
    ~TextField() override;

    /** The I-beam when "editable", else the cursor of "mouseCursor". */
    juce::MouseCursor getMouseCursor() override;
    /** Opens the label's editor when the focus comes into the field, then writes "focus". */
    void focusOfChildComponentChanged (FocusChangeType cause) override;
    /** The label or editor covers the whole field. */
    void resized() override;

    /** The end-of-edit command: tells Lua how the edit ended (restoring "value"
        after a cancelled change) and hands the keyboard focus to the parent. */
    void handleCommand (int commandId) override;

    /** An opaque or translucent background hits everywhere; a transparent one
        only on the text's bounds, widened by the margins. */
    bool naturalHitTest (int x, int y, int expandX, int expandY) override;

    /** Draws the label's text through the shared glyph arrangement cache; one
        instance serves every text field. */
    class LabelLookAndFeel;

private:
    /** What a property change does to the label or the editor. */
    enum class Effect
    {
        editable,
        value,
        font,
        justification,
        backgroundColour,
        textColour,
        caretAndHighlight,
    };

    /** Builds, wires and fills the label of the single-line mode. */
    struct SingleLineCallbacks
    {
        static void setup (TextField& field);
        static void apply (TextField& field, juce::Label& label, Effect effect);
    };

    /** Builds, wires and fills the editor of the multi-line mode. */
    struct MultiLineCallbacks
    {
        static void setup (TextField& field);
        static void apply (TextField& field, juce::TextEditor& editor, Effect effect);
    };

    /** One share of the look-and-feel: the first share creates it (and with it a
        hold on the glyph arrangement cache), the last one deletes it. */
    class SharedLookAndFeel
    {
    public:
        SharedLookAndFeel();
        ~SharedLookAndFeel();

        LabelLookAndFeel& get() const noexcept;
        /** Whether no other text field holds a share. */
        bool isLastShare() const noexcept;

        JUCE_DECLARE_NON_COPYABLE (SharedLookAndFeel)
    };

    friend class PropGroup<TextField>;

    void applyProperties();
    template <Effect effect>
    static void onChange (TextField& field)
    {
        field.applyEffect (effect);
    }
    void applyEffect (Effect effect);

    /** Replaces the child by the label or the editor that "multiline" asks for. */
    void buildChild();
    /** The label or the editor; null while the child is being replaced. */
    juce::Component* getChild() noexcept;

    juce::Font makeFont() const;
    /** Writes the text into "value" with the group notified too, so the field
        follows; not while the group is applying "value" unless it forces updates. */
    void writeValue (const juce::String& text);
    void postEndOfEdit (bool cancelled);

    bool hitsTextBounds (float x, float y, juce::Rectangle<float> bounds, int expandX, int expandY) const;

    SharedLookAndFeel sharedLookAndFeel;
    ProjectResources& resources;
    std::variant<std::monostate, juce::Label, juce::TextEditor> child;

    // The members of the text properties; the group's first read gives them their defaults.
    bool multiline {}, editable {}, cancelOnDefocus {}, underline {};
    juce::String value;
    // The path of the font file of the typeface; empty for JUCE's default.
    juce::String font;
    float fontSize {}, tracking {}, extraKerning {};
    juce::Justification justify { 0 };
    juce::Colour backgroundColor, textColor, caretColor, highlightColor, highlightedTextColor;
    PropGroup<TextField> properties;

    // "value" as the current edit found it.
    juce::String valueAtEditStart;
    // Whether the current edit ended by cancelling.
    bool editCancelled = false;
    // Multi-line: whether valueAtEditStart has been taken for the current edit.
    bool editStartRecorded = false;

    JUCE_DECLARE_NON_COPYABLE (TextField)
};
} // namespace tolvin
