/*
 * Moves the keyboard focus between widgets in a headless window and checks that it stays in step
 * with the focus and focusReason properties of their nodes. This runs both ways: a focus change
 * makes the widget write its node, and a change of the node's focus makes the widget take or give
 * away the keyboard focus. A recorder on the shared root sees the writes, and writes() hands them
 * out and empties the record, so tests also call it to discard what their set-up wrote.
 */
#include "foundation/identifiers.h"
#include "foundation/value_helpers.h"
#include "gui/gui_component.h"
#include "tests/gui/test_widget.h"
#include "tests/support/headless_window.h"
#include "tests/support/recording_tree_listener.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvin;
using test::TestWidget;
using Strings = std::vector<std::string>;

/** A window with two focusable widgets "a" and "b" whose nodes are children of
    one root, and a record of the focus properties written under the root. */
struct Focus : ::testing::Test
{
    // The order of the members matters: child() adds to root while a and b are being initialised,
    // and on destruction the widgets go before the window and the root they are attached to.
    DataTree root { ids::Frame };
    test::RecordingTreeListener recorder { root };
    test::HeadlessWindow window;
    TestWidget a { child ("a", 0) };
    TestWidget b { child ("b", 100) };

    Focus()
    {
        window.addAndMakeVisible (a);
        window.addAndMakeVisible (b);
    }

    DataTree child (const char* name, int x)
    {
        DataTree node { ids::Frame,
                        { { ids::objectName, name }, { ids::x, x }, { ids::width, 100 }, { ids::height, 100 } } };
        root.addChild (node, -1, nullptr);
        return node;
    }

    /** The focus writes since the last call, as "name.property=value". */
    Strings writes()
    {
        Strings texts;
        // A removed property shows as a bare void, whereas the text "void" would come in quotes
        // from valueToText.
        for (const auto& event : recorder.events())
            if (event.property == ids::focus || event.property == ids::focusReason)
                texts.push_back (event.tree.getProperty (ids::objectName).toString().toStdString() + "."
                                 + event.property.toString().toStdString() + "="
                                 + (event.value.isVoid() ? "void" : valueToText (event.value).toStdString()));
        recorder.events().clear();
        return texts;
    }

    void click (juce::Point<float> position)
    {
        // Press and release go through the window's peer, so JUCE itself finds the component at
        // the position and gives it the focus. The second event holds no button, which makes it
        // the release.
        auto* peer = window.getPeer();
        const auto now = juce::Time::currentTimeMillis();
        using MK = juce::ModifierKeys;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, MK (MK::leftButtonModifier),
                                1.0f, 0.0f, now);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, MK(), 1.0f, 0.0f, now + 10);
    }
};

TEST_F (Focus, TheReasonIsWrittenBeforeTheFocusAndClearedBeforeItGoes)
{
    // The widgets lie side by side, a from x 0 and b from x 100, so this point is inside a.
    click ({ 50, 50 });
    ASSERT_TRUE (a.hasKeyboardFocus (false));
    EXPECT_EQ (writes(), (Strings { "a.focusReason=\"mouse\"", "a.focus=true" }));
    EXPECT_TRUE (a.getCommonProperties().focus);

    a.moveKeyboardFocusToSibling (true);
    ASSERT_TRUE (b.hasKeyboardFocus (false));
    // The widget losing the focus finishes both of its writes before the one gaining it starts.
    EXPECT_EQ (writes(), (Strings { "a.focusReason=void", "a.focus=false", "b.focusReason=\"tab\"", "b.focus=true" }));

    b.giveAwayKeyboardFocus();
    EXPECT_EQ (writes(), (Strings { "b.focusReason=void", "b.focus=false" }));

    a.grabKeyboardFocus();
    EXPECT_EQ (writes(), (Strings { "a.focusReason=\"direct\"", "a.focus=true" }));
    EXPECT_TRUE (a.hasKeyboardFocus (false));
}

TEST_F (Focus, TheFocusPropertyGrabsOrGivesAwayTheKeyboardFocus)
{
    auto node = a.getNode();
    // Focus shows up once in the record, although the widget gains the keyboard focus while this
    // write is still under way.
    node.setProperty (ids::focus, true, nullptr);
    EXPECT_TRUE (a.hasKeyboardFocus (false));
    // The widget writes the reason while the node's own listeners hear the change, before the root does.
    EXPECT_EQ (writes(), (Strings { "a.focusReason=\"direct\"", "a.focus=true" }));

    node.setProperty (ids::focus, false, nullptr);
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);
    EXPECT_EQ (writes(), (Strings { "a.focusReason=void", "a.focus=false" }));
}

TEST_F (Focus, WritingItsOwnFocusStateDoesNotMoveTheFocus)
{
    b.grabKeyboardFocus();
    writes();

    // As a widget's own write, "focus" reaches the members but not the keyboard focus.
    a.writeFocusState (true);
    EXPECT_TRUE (a.getCommonProperties().focus);
    EXPECT_TRUE (b.hasKeyboardFocus (false));
    // The forcing state must not outlast the call that writes.
    EXPECT_FALSE (a.getCommonPropGroup().isForcingUpdate());
    EXPECT_EQ (writes(), (Strings { "a.focus=true" }));

    // Written again, nothing changes.
    a.writeFocusState (true);
    EXPECT_TRUE (writes().empty());
}

TEST_F (Focus, AFocusThatMovesOnWhileTheFocusPropertyIsAppliedLeavesTheMemberInStep)
{
    // Hands the focus on as soon as it gets it, as a script reacting to "focusReason" might.
    struct Passing : TestWidget
    {
        using TestWidget::TestWidget;
        void focusGained (FocusChangeType cause) override
        {
            // The base handles the gain first, so the focus is taken away again inside the gain
            // itself.
            TestWidget::focusGained (cause);
            next->grabKeyboardFocus();
        }
        juce::Component* next = nullptr;
    };

    DataTree node { ids::Frame, { { ids::objectName, "c" }, { ids::width, 10 }, { ids::height, 10 } } };
    root.addChild (node, -1, nullptr);
    Passing c (node);
    c.next = &b;
    window.addAndMakeVisible (c);
    writes();

    // While this write of true is still being applied, c gains the focus, b grabs it and c writes
    // false. Node and member both have to end on that last value, not on the true that started it.
    node.setProperty (ids::focus, true, nullptr);
    EXPECT_TRUE (b.hasKeyboardFocus (false));
    EXPECT_EQ (node.getProperty (ids::focus), juce::var (false));
    EXPECT_FALSE (c.getCommonProperties().focus);
}

TEST_F (Focus, FocusFalseTakesTheKeyboardFocusFromWhicheverComponentHasIt)
{
    // A widget whose node asks for the focus while it is hidden keeps "focus" true.
    juce::Component hidden;
    window.addChildComponent (hidden);
    DataTree node { ids::Frame, { { ids::objectName, "c" }, { ids::focus, true } } };
    root.addChild (node, -1, nullptr);
    TestWidget c (node);
    hidden.addAndMakeVisible (c);
    b.grabKeyboardFocus();
    ASSERT_TRUE (c.getCommonProperties().focus);

    // The keyboard focus is with b, and c never had it. Turning the property from true to false
    // clears it all the same, and b then writes its own loss.
    node.setProperty (ids::focus, false, nullptr);
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);
    EXPECT_EQ (b.getNode().getProperty (ids::focus), juce::var (false));
}

TEST_F (Focus, AContainerHasTheFocusWhileOneOfItsDescendantsHasIt)
{
    DataTree containerNode { ids::Frame, { { ids::objectName, "box" }, { ids::width, 50 }, { ids::height, 50 } } };
    root.addChild (containerNode, -1, nullptr);
    TestWidget container (containerNode);
    // A plain component between the two shows that the container looks beyond its direct children.
    // The nodes are siblings under the root, so the tie comes from the components, not from the
    // tree.
    juce::Component middle;
    middle.setBounds (0, 0, 50, 50);
    DataTree innerNode { ids::Frame, { { ids::objectName, "inner" }, { ids::width, 10 }, { ids::height, 10 } } };
    root.addChild (innerNode, -1, nullptr);
    TestWidget inner (innerNode);
    middle.addAndMakeVisible (inner);
    container.addAndMakeVisible (middle);
    window.addAndMakeVisible (container);
    writes();

    inner.grabKeyboardFocus();
    // The container writes focus but no reason, as it has the keyboard focus only through its
    // descendant.
    EXPECT_EQ (writes(), (Strings { "inner.focusReason=\"direct\"", "inner.focus=true", "box.focus=true" }));

    a.grabKeyboardFocus();
    EXPECT_EQ (writes(), (Strings { "inner.focusReason=void", "inner.focus=false", "box.focus=false",
                                    "a.focusReason=\"direct\"", "a.focus=true" }));
}

TEST_F (Focus, FocusAtConstructionIsTakenOnlyOnceTheWidgetIsShowing)
{
    DataTree node { ids::Frame, { { ids::objectName, "c" }, { ids::focus, true } } };
    root.addChild (node, -1, nullptr);
    TestWidget c (node);
    EXPECT_FALSE (c.hasKeyboardFocus (false));

    juce::Component hidden;
    window.addChildComponent (hidden);
    hidden.addAndMakeVisible (c);
    EXPECT_FALSE (c.hasKeyboardFocus (false));
    // Showing the parent changes no hierarchy.
    hidden.setVisible (true);
    EXPECT_FALSE (c.hasKeyboardFocus (false));
    writes();

    // Moving c to the visible window is a change of hierarchy, which makes it try again. Its focus
    // property was already true, so the reason is the one write.
    window.addAndMakeVisible (c);
    EXPECT_TRUE (c.hasKeyboardFocus (false));
    EXPECT_EQ (writes(), (Strings { "c.focusReason=\"direct\"" }));
}
} // namespace
