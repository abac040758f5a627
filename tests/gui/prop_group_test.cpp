/*
 * Binds a small widget to a node through a PropGroup and checks how values pass between the two.
 * Constructing the group runs the widget's applyProperties once without actions. After that, a
 * change the group hears in the node or below it runs the whole pass again, which updates the
 * members, corrects the node where needed and runs the action of a member that changed. The tests
 * write to the node directly or through the group, and compare members, node, actions, the number
 * of passes and the warnings. Recorders on the same node show which writes took place.
 */
#include "foundation/identifiers.h"
#include "gui/prop_group.h"
#include "tests/gui/lua_warnings.h"
#include "tests/support/recording_tree_listener.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{
using namespace tolvin;
using Strings = std::vector<std::string>;

// The rules take the address of their defaults, so these live at namespace scope and outlast the
// groups.
constexpr int zero = 0;
constexpr int oneSprite = 1;
constexpr double fullValue = 1.0;
constexpr bool shown = true;
constexpr float opaque = 1.0f;
const juce::String noText;

/** A widget-like owner with one property of each rule: plain, text, ranged double, ranged int, bool and float. */
struct TestWidget
{
    int x = 0;
    juce::String text;
    // From here on the starting values differ from the defaults (0 against 1.0, false against
    // true), so a test can tell that the first read happened.
    double value = 0;
    int numSprites = 0;
    bool visible = false;
    float opacity = 0;

    Strings actions;
    int passes = 0;
    std::function<void (TestWidget&)> whenXChanged;
    // Has to stay the last member: its constructor calls applyProperties, which uses the members
    // above, and passes would lose its first count if it were initialised afterwards.
    PropGroup<TestWidget> props;

    explicit TestWidget (const DataTree& node) : props (node, *this) {}

    // The order of the steps below is the order in which corrections are written back and actions
    // run.
    void applyProperties()
    {
        using G = PropGroup<TestWidget>;
        ++passes;
        props.apply (x, G::Prop<int> { ids::x, &zero, [] (TestWidget& w) { w.changed ("x"); } });
        props.apply (text, G::Prop<juce::String> { ids::text, &noText, [] (TestWidget& w) { w.changed ("text"); } });
        props.apply (value, G::RangedProp<double> { ids::value, 0.0, 1.0, &fullValue,
                                                    [] (TestWidget& w) { w.changed ("value"); } });
        props.apply (numSprites, G::RangedProp<int> { ids::numSprites, 1, 1024, &oneSprite,
                                                      [] (TestWidget& w) { w.changed ("numSprites"); } });
        props.apply (visible, G::Prop<bool> { ids::visible, &shown, [] (TestWidget& w) { w.changed ("visible"); } });
        props.apply (opacity, G::Prop<float> { ids::opacity, &opaque, [] (TestWidget& w) { w.changed ("opacity"); } });
    }

    void changed (const char* name)
    {
        actions.push_back (name);
        // Compared as std::string, since == on two char pointers compares addresses. The hook runs
        // inside the step for x, so what it writes arrives while that step is still under way.
        if (name == std::string ("x") && whenXChanged)
            whenXChanged (*this);
    }
};

/** A "fader" node inside a "view" node, so that paths read "view.fader.<property>". */
struct PropGroupTest : ::testing::Test
{
    DataTree view { ids::Frame, { { ids::objectName, "view" } } };
    DataTree node { ids::Fader, { { ids::objectName, "fader" } } };

    PropGroupTest() { view.addChild (node, -1, nullptr); }

    void set (const juce::Identifier& name, const juce::var& value) { node.setProperty (name, value, nullptr); }
};

TEST_F (PropGroupTest, AbsentPropertiesTakeTheirDefaultsAndStayAbsent)
{
    test::LogCapture log (getLuaLogger());
    test::RecordingTreeListener recorder (node);
    TestWidget widget (node);

    EXPECT_EQ (widget.x, 0);
    EXPECT_EQ (widget.text, "");
    EXPECT_EQ (widget.value, 1.0);
    EXPECT_EQ (widget.numSprites, 1);
    EXPECT_TRUE (widget.visible);
    EXPECT_EQ (widget.opacity, 1.0f);
    EXPECT_EQ (node.getNumProperties(), 1);
    EXPECT_TRUE (recorder.propertyChangeTexts().empty());
    EXPECT_TRUE (widget.actions.empty());
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (PropGroupTest, FirstReadWritesCorrectedValuesBackWithoutActions)
{
    set (ids::x, "12");
    set (ids::value, 2);
    set (ids::numSprites, 0);
    set (ids::text, 5);
    set (ids::opacity, 0.1);

    test::LogCapture log (getLuaLogger());
    // Registered before the widget exists, to catch what the constructor writes back.
    test::RecordingTreeListener recorder (node);
    TestWidget widget (node);

    EXPECT_EQ (widget.x, 12);
    EXPECT_EQ (widget.value, 1.0);
    EXPECT_EQ (widget.numSprites, 1);
    EXPECT_EQ (widget.text, "5");
    EXPECT_EQ (widget.opacity, 0.1f);
    // Written back in property order; 0.1 narrows to the member, so it stays as it is.
    EXPECT_EQ (recorder.propertyChangeTexts(), (Strings { "x=12", "text=\"5\"", "value=1.0", "numSprites=1" }));
    EXPECT_TRUE (node.getProperty (ids::x).isInt());
    EXPECT_TRUE (widget.actions.empty());
    // The four corrections did not start a further pass, because the group does not hear its own
    // writes.
    EXPECT_EQ (widget.passes, 1);
    EXPECT_EQ (test::warningTexts (log),
               (Strings { "'view.fader.value': Value must be between 0 and 1, but is 2; clamping to 1.",
                          "'view.fader.numSprites': Value must be between 1 and 1024, but is 0; clamping to 1." }));
}

TEST_F (PropGroupTest, LiveChangesApplyConvertWriteBackAndRunTheActionOnce)
{
    set (ids::x, 5);
    test::RecordingTreeListener recorder (node);
    TestWidget widget (node);

    set (ids::x, "12");
    EXPECT_EQ (widget.x, 12);
    EXPECT_TRUE (node.getProperty (ids::x).isInt());
    EXPECT_EQ (recorder.propertyChangeTexts(), (Strings { "x=\"12\"", "x=12" }));
    EXPECT_EQ (widget.actions, (Strings { "x" }));
    EXPECT_EQ (widget.passes, 2) << "the write-back must not reach the group again";
}

TEST_F (PropGroupTest, ValuesThatConvertToTheMemberAreLeftAsTheyAre)
{
    set (ids::x, 12);
    TestWidget widget (node);

    // "12" stays text here because the member already holds 12, while in the test above, where it
    // turns 5 into 12, it is replaced by a number. 5.7 gives the member a new value, 5, and is
    // still left in the node as 5.7.
    const struct
    {
        const char* name;
        juce::var value;
        int x;
        Strings actions;
    } cases[] = {
        { "text holding the same number", "12", 12, {} },
        { "double equal to the member", 12.0, 12, {} },
        { "double truncating to a new value", 5.7, 5, { "x" } },
    };

    for (const auto& c : cases)
    {
        widget.actions.clear();
        set (ids::x, c.value);
        EXPECT_EQ (widget.x, c.x) << c.name;
        EXPECT_TRUE (node.getProperty (ids::x).equalsWithSameType (c.value)) << c.name;
        EXPECT_EQ (widget.actions, c.actions) << c.name;
    }
}

TEST_F (PropGroupTest, RemovingAPropertyRestoresTheDefaultWithoutWriting)
{
    set (ids::visible, false);
    TestWidget widget (node);
    ASSERT_FALSE (widget.visible);

    // Removal counts as a change to the default, true, and runs the action; writing that default
    // would bring the property back.
    node.removeProperty (ids::visible, nullptr);
    EXPECT_TRUE (widget.visible);
    EXPECT_FALSE (node.hasProperty (ids::visible));
    EXPECT_EQ (widget.actions, (Strings { "visible" }));
}

TEST_F (PropGroupTest, ClampedValuesAreWrittenBackEvenWhenTheMemberStaysTheSame)
{
    set (ids::value, 1.0);
    TestWidget widget (node);
    test::LogCapture log (getLuaLogger());

    // The member is 1.0 before and after, so no action runs, but the node must not keep the 5. It
    // is replaced by the double 1.0.
    set (ids::value, 5);
    EXPECT_EQ (widget.value, 1.0);
    EXPECT_TRUE (node.getProperty (ids::value).equalsWithSameType (1.0));
    EXPECT_TRUE (widget.actions.empty());
    EXPECT_EQ (test::warningTexts (log),
               (Strings { "'view.fader.value': Value must be between 0 and 1, but is 5; clamping to 1." }));

    set (ids::value, 0.25);
    EXPECT_EQ (widget.value, 0.25);
    EXPECT_EQ (widget.actions, (Strings { "value" }));
}

TEST_F (PropGroupTest, ChangesBelowTheNodeAndUnknownPropertiesChangeNothing)
{
    set (ids::x, 7);
    DataTree child { ids::Frame, { { ids::objectName, "child" } } };
    node.addChild (child, -1, nullptr);
    TestWidget widget (node);
    test::RecordingTreeListener recorder (node);

    child.setProperty (ids::x, 99, nullptr);
    set (ids::gain, 3);

    // One pass for construction, one for the child's x and one for gain: the group hears changes
    // below its node and properties it has no rule for, and each costs a pass that finds nothing
    // new.
    EXPECT_EQ (widget.passes, 3);
    EXPECT_EQ (widget.x, 7);
    EXPECT_TRUE (widget.actions.empty());
    EXPECT_EQ (recorder.propertyChangeTexts(), (Strings { "x=99", "gain=3" }));
}

TEST_F (PropGroupTest, AnActionWritingItsOwnPropertyIsNotAppliedAgainUnlessForced)
{
    TestWidget widget (node);
    widget.whenXChanged = [] (TestWidget& w)
    {
        if (w.x < 20)
            w.props.setPropertyIfChanged (ids::x, w.x + 10, true);
    };

    // The action writes 13 while x is being applied, so the group takes it as its own echo: the
    // node holds 13 and the member stays 3.
    set (ids::x, 3);
    EXPECT_EQ (widget.x, 3);
    EXPECT_EQ (static_cast<int> (node.getProperty (ids::x)), 13);
    EXPECT_EQ (widget.actions, (Strings { "x" }));

    widget.actions.clear();
    widget.props.setForceUpdate (true);
    // Forced, each write is applied: 4 writes 14, 14 writes 24, and 24 is past the hook's bound of
    // 20, which makes three actions.
    set (ids::x, 4);
    EXPECT_EQ (widget.x, 24);
    EXPECT_EQ (static_cast<int> (node.getProperty (ids::x)), 24);
    EXPECT_EQ (widget.actions, (Strings { "x", "x", "x" }));
}

TEST_F (PropGroupTest, AnotherPropertyWrittenByAnActionIsAppliedAtOnceAndTheActionsOwnStillEchoes)
{
    TestWidget widget (node);
    bool applyingXAfterTheNestedPass = false;
    widget.whenXChanged = [&] (TestWidget& w)
    {
        if (w.x >= 20)
            return;

        // A nested pass for "text" runs and ends inside this step of "x".
        w.props.setProperty (ids::text, "from x", true);
        // The nested pass must restore the marker of the outer step when it ends; if it cleared
        // it, the write of 13 below would be applied as a new value.
        applyingXAfterTheNestedPass = w.props.isApplying (ids::x) && ! w.props.isApplying (ids::text);
        w.props.setPropertyIfChanged (ids::x, w.x + 10, true);
    };

    set (ids::x, 3);
    EXPECT_TRUE (applyingXAfterTheNestedPass);
    EXPECT_EQ (widget.text, "from x");
    EXPECT_EQ (widget.x, 3) << "the action's own write of x is its echo";
    EXPECT_EQ (static_cast<int> (node.getProperty (ids::x)), 13);
    EXPECT_EQ (widget.actions, (Strings { "x", "text" }));
    EXPECT_FALSE (widget.props.isApplying (ids::x));
    EXPECT_FALSE (widget.props.isApplying (ids::text));
}

TEST_F (PropGroupTest, WritesReachTheGroupOnlyWhenAskedTo)
{
    TestWidget widget (node);

    widget.props.setProperty (ids::x, 4);
    EXPECT_EQ (widget.x, 0);
    EXPECT_EQ (widget.passes, 1);

    // The third argument lets the group hear the write. 4.0 differs from the stored 4 by type,
    // which is enough to count as a change.
    widget.props.setProperty (ids::x, 4.0, true);
    EXPECT_EQ (widget.x, 4);
    EXPECT_EQ (widget.passes, 2);

    widget.props.setPropertyIfChanged (ids::x, 4, true);
    EXPECT_EQ (widget.passes, 2) << "a stored 4.0 converts to 4, so nothing is written";
}

TEST_F (PropGroupTest, BooleanWritesLeaveNumbersWithTheSameTruthValue)
{
    TestWidget widget (node);
    // A number with the wanted truth value stays. A number with the other one, text and NaN end up
    // as a real bool, even where "yes" already reads as true.
    const struct
    {
        juce::var stored;
        bool flag;
        juce::var after;
    } cases[] = {
        { 1, true, 1 },
        { 0.0, false, 0.0 },
        { 0, true, true },
        { "yes", true, true },
        { std::numeric_limits<double>::quiet_NaN(), true, true },
    };

    for (const auto& c : cases)
    {
        set (ids::visible, c.stored);
        widget.props.setPropertyIfChanged (ids::visible, c.flag);
        EXPECT_TRUE (node.getProperty (ids::visible).equalsWithSameType (c.after)) << c.stored.toString();
    }
}

TEST_F (PropGroupTest, NonFiniteNumbersTakeTheDefaultWithAWarning)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    set (ids::x, nan);
    // Not clamped to 0.0, the nearer end: a value that is not finite takes the default, here 1.0.
    set (ids::value, -inf);
    set (ids::opacity, "1e999");

    test::LogCapture log (getLuaLogger());
    TestWidget widget (node);

    EXPECT_EQ (widget.x, 0);
    EXPECT_EQ (widget.value, 1.0);
    EXPECT_EQ (widget.opacity, 1.0f);
    EXPECT_TRUE (node.getProperty (ids::x).equalsWithSameType (0));
    EXPECT_TRUE (node.getProperty (ids::value).equalsWithSameType (1.0));
    EXPECT_TRUE (node.getProperty (ids::opacity).equalsWithSameType (1.0));
    EXPECT_EQ (test::warningTexts (log),
               (Strings { "Format error in property assignment:\nview.fader.x\nGot: 'nan'. Expected: a finite number",
                          "Format error in property assignment:\nview.fader.value\nGot: '-inf'. Expected: a finite "
                          "number",
                          "Format error in property assignment:\nview.fader.opacity\nGot: '1e999'. Expected: a finite "
                          "number" }));

    set (ids::x, 8);
    set (ids::x, inf);
    EXPECT_EQ (widget.x, 0);
    EXPECT_TRUE (node.getProperty (ids::x).equalsWithSameType (0));
    EXPECT_EQ (widget.actions, (Strings { "x", "x" }));
}

TEST (PropGroup, WithoutANodeEverythingTakesItsDefault)
{
    // Braces, because with parentheses this would declare a function. The writes below have no
    // node to go to and create none.
    TestWidget widget { DataTree() };
    EXPECT_EQ (widget.value, 1.0);
    EXPECT_TRUE (widget.visible);
    widget.props.setProperty (ids::x, 3);
    widget.props.setPropertyIfChanged (ids::x, 3);
    EXPECT_FALSE (widget.props.getTree().isValid());
}

TEST_F (PropGroupTest, ADestroyedGroupHearsNothing)
{
    // A group still registered would be called through a dangling pointer here
    // (the sanitizer builds report it).
    auto widget = std::make_unique<TestWidget> (node);
    widget.reset();

    test::RecordingTreeListener recorder (node);
    // A live group would turn the text into a number and add "x=2" to the record.
    set (ids::x, "2");
    EXPECT_EQ (recorder.propertyChangeTexts(), (Strings { "x=\"2\"" }));
}
} // namespace
