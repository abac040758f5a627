#include "foundation/identifiers.h"
#include "gui/create_gui_component.h"
#include "gui/glyph_arrangement_cache.h"
#include "gui/text_field.h"
#include "gui/text_field_look_and_feel.h"
#include "tests/support/headless_window.h"
#include "tests/support/message_thread.h"
#include "tests/support/project_resources_fixture.h"
#include "tests/support/scripting/lua_runtime_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
using namespace tolvin;

enum class Ending
{
    returnKey,
    escapeKey,
    focusLoss,
};

// Who holds the keyboard focus once an edit ended.
enum class Holder
{
    nobody,
    editor,
    window,
    sibling,
};

const char* nameOf (Ending ending)
{
    switch (ending)
    {
        case Ending::returnKey: return "Return";
        case Ending::escapeKey: return "Escape";
        case Ending::focusLoss: return "focus loss";
    }
    return "?";
}

/** Delivers what is posted now and what that posts in turn, a few rounds deep:
    messages arrive in the order they were posted. */
void deliverPostedMessages()
{
    for (int round = 0; round < 8; ++round)
    {
        bool delivered = false;
        juce::MessageManager::callAsync ([&delivered] { delivered = true; });
        ASSERT_TRUE (test::pumpMessagesUntil ([&delivered] { return delivered; }));
    }
}

void press (juce::TextEditor& editor, int keyCode)
{
    editor.keyPressed (juce::KeyPress (keyCode));
}

/** A text field built by the element factory from a "TextField" node of a Lua
    view, shown in a window that takes the keyboard focus, beside a sibling that
    takes it too. The Lua object records the edit events it hears in "events". */
class TextFieldTest : public test::LuaRuntimeFixture
{
protected:
    void SetUp() override
    {
        window.setWantsKeyboardFocus (true);
        sibling.setWantsKeyboardFocus (true);
        sibling.setBounds (0, 250, 10, 10);
        window.addAndMakeVisible (sibling);
    }

    /** The node of a TextField whose Lua constructor gets these properties. */
    DataTree makeNode (const std::string& properties)
    {
        const auto tree = load ("local TextField = require ('tolvin.object').class ('TextField')\n"
                                "events = {}\n"
                                "app.view = require ('tolvin.ui').Frame { field = TextField { "
                                + properties
                                + " } }\n"
                                  "function app.view.field:broadcastChange (name, text)\n"
                                  "    if name:sub (1, 4) == 'edit' then\n"
                                  "        events[#events + 1] = text and name .. ' ' .. text or name\n"
                                  "    end\n"
                                  "end\n");
        log.clear();
        return childNamed (childNamed (tree, "view"), "field");
    }

    /** Builds the field of the node through the element factory and shows it in the window. */
    TextField& makeField (const DataTree& fieldNode)
    {
        node = fieldNode;
        LuaCallbackConnectorImpl connector (*runtime);
        widget = createGUIComponent (node, resources.resources, connector, deleter);
        auto* field = dynamic_cast<TextField*> (widget.get());
        EXPECT_NE (field, nullptr);
        window.addAndMakeVisible (*widget);
        return *field;
    }

    TextField& makeField (const std::string& properties) { return makeField (makeNode (properties)); }

    /** The field's only child, when it is a Child. */
    template <typename Child>
    static Child* childOf (TextField& field)
    {
        return field.getNumChildComponents() == 1 ? dynamic_cast<Child*> (field.getChildComponent (0)) : nullptr;
    }

    /** Starts an edit: the focus comes into the field, which opens the label's
        editor with all its text selected, or into the multi-line editor, whose
        text is then all selected. The editor, or null. */
    static juce::TextEditor* startEdit (TextField& field)
    {
        if (auto* editor = childOf<juce::TextEditor> (field))
        {
            editor->grabKeyboardFocus();
            editor->selectAll();
            return editor;
        }
        field.grabKeyboardFocus();
        auto* label = childOf<juce::Label> (field);
        return label != nullptr ? label->getCurrentTextEditor() : nullptr;
    }

    std::string events() const { return value<std::string> ("table.concat (events, ', ')"); }
    std::string nodeValue() const { return node.getProperty (ids::value).toString().toStdString(); }

    test::ProjectResourcesFixture resources;
    AsyncDeleter<juce::Component> deleter;
    test::HeadlessWindow window;
    juce::Component sibling;
    DataTree node;
    std::unique_ptr<juce::Component> widget;
};

// How an edit ends, in both modes: the events Lua hears and the value kept. The
// field starts with "old"; a change replaces it by "xy".
TEST_F (TextFieldTest, EditsEndConfirmedOrCancelled)
{
    const struct
    {
        bool multiline;
        Ending ending;
        bool cancelOnDefocus;
        bool changed;
        std::string events;
        std::string finalValue;
        Holder focus;
    } cases[] = {
        // The label's editor gives the focus away as it closes.
        { false, Ending::returnKey, true, true, "editConfirmed", "xy", Holder::nobody },
        { false, Ending::returnKey, false, true, "editConfirmed", "xy", Holder::nobody },
        { false, Ending::returnKey, true, false, "", "old", Holder::nobody },
        { false, Ending::escapeKey, true, true, "editCanceled xy", "old", Holder::nobody },
        { false, Ending::escapeKey, false, true, "editCanceled xy", "old", Holder::nobody },
        { false, Ending::escapeKey, false, false, "", "old", Holder::nobody },
        { false, Ending::focusLoss, true, true, "editCanceled xy", "old", Holder::sibling },
        { false, Ending::focusLoss, false, true, "editConfirmed", "xy", Holder::sibling },
        { false, Ending::focusLoss, true, false, "", "old", Holder::sibling },
        { false, Ending::focusLoss, false, false, "", "old", Holder::sibling },
        // Return starts a new line: the edit goes on.
        { true, Ending::returnKey, true, true, "", "xy\n", Holder::editor },
        // Escape hands the focus to the parent, which ends the editor's next, empty edit too.
        { true, Ending::escapeKey, true, true, "editCanceled xy, editConfirmed", "old", Holder::window },
        { true, Ending::escapeKey, false, true, "editCanceled xy, editConfirmed", "old", Holder::window },
        { true, Ending::escapeKey, true, false, "editConfirmed", "old", Holder::window },
        { true, Ending::focusLoss, true, true, "editConfirmed", "xy", Holder::sibling },
        { true, Ending::focusLoss, false, true, "editConfirmed", "xy", Holder::sibling },
        { true, Ending::focusLoss, true, false, "editConfirmed", "old", Holder::sibling },
    };

    for (const auto& c : cases)
    {
        const auto what = std::string (c.multiline ? "multi-line " : "single-line ") + nameOf (c.ending)
                          + (c.cancelOnDefocus ? ", cancelOnDefocus" : "") + (c.changed ? ", changed" : "");
        auto& field = makeField (std::string ("value = 'old', editable = true, width = 200, height = 40, ")
                                 + "multiline = " + (c.multiline ? "true" : "false")
                                 + ", cancelOnDefocus = " + (c.cancelOnDefocus ? "true" : "false"));

        auto* editor = startEdit (field);
        ASSERT_NE (editor, nullptr) << what;
        ASSERT_TRUE (editor->hasKeyboardFocus (false)) << what;

        if (c.changed)
            editor->insertTextAtCaret ("xy");
        deliverPostedMessages();

        switch (c.ending)
        {
            case Ending::returnKey: press (*editor, juce::KeyPress::returnKey); break;
            case Ending::escapeKey: press (*editor, juce::KeyPress::escapeKey); break;
            case Ending::focusLoss: sibling.grabKeyboardFocus(); break;
        }
        deliverPostedMessages();

        EXPECT_EQ (events(), c.events) << what;
        EXPECT_EQ (nodeValue(), c.finalValue) << what;
        EXPECT_EQ (value<std::string> ("app.view.field.value"), c.finalValue) << what;
        if (c.multiline)
        {
            EXPECT_EQ (childOf<juce::TextEditor> (field)->getText().toStdString(), c.finalValue) << what;
        }
        else
        {
            EXPECT_FALSE (childOf<juce::Label> (field)->isBeingEdited()) << what;
            EXPECT_EQ (childOf<juce::Label> (field)->getText().toStdString(), c.finalValue) << what;
        }

        const juce::Component* holders[] = { nullptr, childOf<juce::TextEditor> (field), &window, &sibling };
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), holders[static_cast<int> (c.focus)]) << what;
        EXPECT_EQ (static_cast<bool> (node.getProperty (ids::focus)), c.focus == Holder::editor) << what;
        EXPECT_TRUE (log.texts().empty()) << what;
    }
}

// Each key typed reaches "value", and Lua, before the next; the edit confirms once.
// The edit starts with Lua giving the field the focus.
TEST_F (TextFieldTest, TypingWritesValueAfterEachCharacter)
{
    for (const bool multiline : { false, true })
    {
        const auto what = multiline ? "multi-line" : "single-line";
        auto& field = makeField (std::string ("value = '', editable = true, width = 200, height = 40, multiline = ")
                                 + (multiline ? "true" : "false"));
        eval ("app.view.field.focus = true");
        auto* editor =
            multiline ? childOf<juce::TextEditor> (field) : childOf<juce::Label> (field)->getCurrentTextEditor();
        ASSERT_NE (editor, nullptr) << what;
        ASSERT_TRUE (editor->hasKeyboardFocus (false)) << what;

        editor->keyPressed (juce::KeyPress ('a', {}, 'a'));
        deliverPostedMessages();
        EXPECT_EQ (nodeValue(), "a") << what;
        EXPECT_EQ (value<std::string> ("app.view.field.value"), "a") << what;

        editor->keyPressed (juce::KeyPress ('b', {}, 'b'));
        deliverPostedMessages();
        EXPECT_EQ (nodeValue(), "ab") << what;
        EXPECT_EQ (value<std::string> ("app.view.field.value"), "ab") << what;
        EXPECT_EQ (events(), "") << what;

        if (multiline)
            sibling.grabKeyboardFocus();
        else
            press (*editor, juce::KeyPress::returnKey);
        deliverPostedMessages();
        EXPECT_EQ (events(), "editConfirmed") << what;
        EXPECT_EQ (nodeValue(), "ab") << what;
    }
}

// A value set from Lua while the label's editor is open shows in it; cancelling
// still goes back to the value the edit began with.
TEST_F (TextFieldTest, ValueFromLuaReachesTheOpenEditor)
{
    auto& field = makeField ("value = 'old', editable = true, width = 200, height = 40");
    auto* editor = startEdit (field);
    ASSERT_NE (editor, nullptr);

    eval ("app.view.field.value = 'from Lua'");
    EXPECT_EQ (editor->getText(), "from Lua");
    editor->moveCaretToEnd();
    editor->insertTextAtCaret ("!");
    deliverPostedMessages();
    EXPECT_EQ (nodeValue(), "from Lua!");

    press (*editor, juce::KeyPress::escapeKey);
    deliverPostedMessages();
    EXPECT_EQ (events(), "editCanceled from Lua!");
    EXPECT_EQ (nodeValue(), "old");
}

TEST_F (TextFieldTest, DefaultsWriteNothingToTheNode)
{
    for (const auto* properties : { "", "multiline = true" })
    {
        const auto fieldNode = makeNode (properties);
        const auto before = fieldNode.getProperties();
        auto& field = makeField (fieldNode);
        deliverPostedMessages();
        EXPECT_TRUE (fieldNode.getProperties() == before) << properties;
        EXPECT_TRUE (log.texts().empty()) << properties;
        EXPECT_EQ (field.getMouseCursor(), juce::MouseCursor::NormalCursor) << properties;

        if (auto* label = childOf<juce::Label> (field))
        {
            EXPECT_EQ (label->getText(), "");
            EXPECT_FALSE (label->isEditable());
            EXPECT_FLOAT_EQ (label->getFont().getHeight(), 12.0f);
            EXPECT_EQ (label->getJustificationType(), juce::Justification::centred);
            EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colours::white);
            EXPECT_EQ (label->findColour (juce::Label::backgroundColourId), juce::Colours::transparentBlack);
            EXPECT_EQ (label->findColour (juce::TextEditor::highlightColourId), juce::Colour (0x80ADD8E6));
        }
        else
        {
            auto* editor = childOf<juce::TextEditor> (field);
            ASSERT_NE (editor, nullptr) << properties;
            EXPECT_EQ (editor->getText(), "");
            EXPECT_TRUE (editor->isReadOnly());
            EXPECT_TRUE (editor->isMultiLine());
            EXPECT_FLOAT_EQ (editor->getFont().getHeight(), 12.0f);
            EXPECT_EQ (editor->getJustificationType(), juce::Justification::centred);
            EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId), juce::Colours::white);
        }
    }
}

// Switching modes rebuilds the child with the same text, font, colours and justification.
TEST_F (TextFieldTest, MultilineChangeKeepsTheLook)
{
    auto& field = makeField ("value = 'keep me', editable = true, width = 200, height = 60, fontSize = 20, "
                             "extraKerning = 0.25, underline = true, justify = 'topLeft', "
                             "backgroundColor = 0xFF102030, textColor = 0xFF405060, caretColor = 0xFF708090");
    auto* label = childOf<juce::Label> (field);
    ASSERT_NE (label, nullptr);
    const auto font = label->getFont();
    EXPECT_FLOAT_EQ (font.getHeight(), 20.0f);
    EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.25f);
    EXPECT_TRUE (font.isUnderlined());

    eval ("app.view.field.multiline = true");
    auto* editor = childOf<juce::TextEditor> (field);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getBounds(), field.getLocalBounds());
    EXPECT_EQ (editor->getText(), "keep me");
    EXPECT_EQ (editor->getFont(), font);
    EXPECT_EQ (editor->getJustificationType(), juce::Justification::topLeft);
    EXPECT_EQ (editor->findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xFF102030));
    EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId), juce::Colour (0xFF405060));
    EXPECT_EQ (editor->findColour (juce::CaretComponent::caretColourId), juce::Colour (0xFF708090));
    EXPECT_FALSE (editor->isReadOnly());

    eval ("app.view.field.multiline = false");
    label = childOf<juce::Label> (field);
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getText(), "keep me");
    EXPECT_EQ (label->getFont(), font);
    EXPECT_EQ (label->getJustificationType(), juce::Justification::topLeft);
    EXPECT_EQ (label->findColour (juce::Label::backgroundColourId), juce::Colour (0xFF102030));
    EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colour (0xFF405060));
    EXPECT_TRUE (label->isEditable());
    EXPECT_TRUE (log.texts().empty());
}

// Rebuilding the child while the label edits drops the edit, keeping what was typed.
TEST_F (TextFieldTest, MultilineChangeWhileEditingKeepsTheTypedText)
{
    auto& field = makeField ("value = 'old', editable = true, width = 200, height = 40");
    auto* labelEditor = startEdit (field);
    ASSERT_NE (labelEditor, nullptr);
    labelEditor->insertTextAtCaret ("xy");
    deliverPostedMessages();

    eval ("app.view.field.multiline = true");
    deliverPostedMessages();
    auto* editor = childOf<juce::TextEditor> (field);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), "xy");
    EXPECT_EQ (nodeValue(), "xy");
    EXPECT_EQ (events(), "");
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    // The focus went with the label's editor.
    EXPECT_FALSE (field.hasKeyboardFocus (true));
    EXPECT_FALSE (static_cast<bool> (node.getProperty (ids::focus)));
    EXPECT_TRUE (log.texts().empty());
}
// With a transparent background only the text is hit; any alpha makes the whole field a hit.
TEST_F (TextFieldTest, NaturalHitTestFollowsTheTextUnlessTheBackgroundShows)
{
    const struct
    {
        const char* properties;
        juce::Point<int> point;
        bool hits;
    } cases[] = {
        { "", { 100, 30 }, true },
        { "", { 3, 3 }, false },
        { "", { 196, 37 }, false },
        { "hitTestMode = { 'natural', 120, 30 }", { 3, 3 }, true },
        { "backgroundColor = 0x01000000", { 3, 3 }, true },
        { "multiline = true, justify = 'topLeft'", { 2, 2 }, true },
        { "multiline = true, justify = 'topLeft'", { 100, 50 }, false },
        { "multiline = true, justify = 'topLeft', backgroundColor = 0x80FFFFFF", { 100, 50 }, true },
    };

    for (const auto& c : cases)
    {
        const auto what = std::string (c.properties) + " at " + c.point.toString().toStdString();
        auto& field =
            makeField (std::string ("value = 'hi', width = 200, height = 60, hitTestMode = 'natural', fontSize = 14, ")
                       + c.properties);
        EXPECT_EQ (field.hitTest (c.point.x, c.point.y), c.hits) << what;
    }
}

// A read-only editor shows no selection; an editable one the highlight colours.
TEST_F (TextFieldTest, ReadOnlyEditorHidesTheSelection)
{
    auto& field = makeField ("multiline = true, textColor = 0xFF112233, highlightColor = 0xFF00FF00, "
                             "highlightedTextColor = 0xFF0000FF, caretColor = 0xFFFF0000");
    auto* editor = childOf<juce::TextEditor> (field);
    ASSERT_NE (editor, nullptr);

    for (const bool editable : { false, true, false })
    {
        eval (std::string ("app.view.field.editable = ") + (editable ? "true" : "false"));
        EXPECT_EQ (editor->isReadOnly(), ! editable);
        EXPECT_EQ (editor->findColour (juce::TextEditor::highlightColourId),
                   editable ? juce::Colour (0xFF00FF00) : juce::Colours::transparentBlack);
        EXPECT_EQ (editor->findColour (juce::TextEditor::highlightedTextColourId),
                   juce::Colour (editable ? 0xFF0000FF : 0xFF112233));
        EXPECT_EQ (editor->findColour (juce::CaretComponent::caretColourId), juce::Colour (0xFFFF0000));
        EXPECT_EQ (editor->getMouseCursor(),
                   editable ? juce::MouseCursor::IBeamCursor : juce::MouseCursor::NormalCursor);
    }
}

// The I-beam over an editable field, else the cursor of "mouseCursor"; the child
// is given the cursor when it is built and when "editable" changes.
TEST_F (TextFieldTest, MouseCursorFollowsEditable)
{
    auto& field = makeField ("mouseCursor = 'pointing', width = 50, height = 20");
    auto* label = childOf<juce::Label> (field);
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (field.getMouseCursor(), juce::MouseCursor::PointingHandCursor);
    EXPECT_EQ (label->getMouseCursor(), juce::MouseCursor::PointingHandCursor);

    eval ("app.view.field.editable = true");
    EXPECT_EQ (field.getMouseCursor(), juce::MouseCursor::IBeamCursor);
    EXPECT_EQ (label->getMouseCursor(), juce::MouseCursor::IBeamCursor);
}

/** Shares of the glyph arrangement cache's entries, seen from a holder of its own. */
std::size_t cachedTexts()
{
    const auto entries = GlyphArrangementCache::getInstance().getNumEntries();
    GlyphArrangementCache::release();
    return entries;
}

void paint (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, 200, 40, true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
}

// The fields share one look-and-feel, which holds the glyph arrangement cache
// and goes, cache hold and all, with the last field; a new field makes a new one.
TEST (TextFieldLookAndFeel, LivesFromTheFirstFieldToTheLast)
{
    test::ProjectResourcesFixture resources;
    const DataTree node { ids::TextField, { { ids::value, "drawn" }, { ids::width, 200 }, { ids::height, 40 } } };
    ASSERT_EQ (cachedTexts(), 0u);

    auto first = std::make_unique<TextField> (node, resources.resources);
    auto second = std::make_unique<TextField> (node, resources.resources);
    const auto* shared = dynamic_cast<TextField::LabelLookAndFeel*> (&first->getLookAndFeel());
    ASSERT_NE (shared, nullptr);
    EXPECT_EQ (&second->getLookAndFeel(), shared);

    paint (*first);
    EXPECT_EQ (cachedTexts(), 1u);
    first.reset();
    EXPECT_EQ (cachedTexts(), 1u);
    second.reset();
    EXPECT_EQ (cachedTexts(), 0u);

    TextField third (node, resources.resources);
    EXPECT_NE (dynamic_cast<TextField::LabelLookAndFeel*> (&third.getLookAndFeel()), nullptr);
    paint (third);
    EXPECT_EQ (cachedTexts(), 1u);
}
} // namespace
