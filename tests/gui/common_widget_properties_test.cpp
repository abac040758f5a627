#include "gui/common_widget_properties.h"
#include "tests/gui/lua_warnings.h"
#include "tests/support/lua_table.h"
#include "tests/support/recording_tree_listener.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvin;
using Strings = std::vector<std::string>;

/** Stands in for a widget: holds the common members and records its reactions. */
struct FakeWidget
{
    CommonWidgetProperties common;
    Strings reactions;
    // Must stay the last member: its constructor already leads to applyProperties, which needs
    // common and reactions to exist.
    PropGroup<FakeWidget> props;

    explicit FakeWidget (const DataTree& node) : props (node, *this) {}

    void applyProperties() { applyCommonWidgetProperties (props, common); }

    void objectNameChanged() { reactions.push_back ("name"); }
    void opacityChanged() { reactions.push_back ("opacity"); }
    void scaleChanged() { reactions.push_back ("scale"); }
    void boundsChanged() { reactions.push_back ("bounds"); }
    void focusChanged() { reactions.push_back ("focus"); }
    void visibleChanged() { reactions.push_back ("visibility"); }
};

TEST (CommonWidgetProperties, DefaultsOfANodeWithoutProperties)
{
    DataTree node { ids::Frame };
    const FakeWidget widget (node);
    const auto& common = widget.common;

    EXPECT_EQ (common.objectName, "");
    EXPECT_EQ (common.opacity, 1.0f);
    EXPECT_EQ (common.scale, 1.0f);
    EXPECT_EQ (common.x + common.y + common.width + common.height, 0);
    EXPECT_FALSE (common.focus);
    EXPECT_TRUE (common.visible);
    EXPECT_EQ (common.hitTestMode, (HitTestMode { 0, 0, HitTestMode::custom }));
    EXPECT_TRUE (common.mouseCursor == juce::MouseCursor::NormalCursor);
    // Defaults live in the members alone and are not written into the node.
    EXPECT_EQ (node.getNumProperties(), 0);
    EXPECT_TRUE (widget.reactions.empty());
}

TEST (CommonWidgetProperties, ReadInTheirFixedOrderAndWrittenBackInIt)
{
    // The parent's name supplies the first part of the path in the expected warnings.
    DataTree view { ids::Frame, { { ids::objectName, "view" } } };
    // Listed in exactly the reverse of the expected order, so the order of the write-backs cannot
    // come from the node.
    DataTree node { ids::Frame,
                    { { ids::mouseCursor, 3 },
                      { ids::hitTestMode, "hand" },
                      { ids::visible, "0" },
                      { ids::focus, "1" },
                      { ids::height, "4" },
                      { ids::width, "3" },
                      { ids::y, "2" },
                      { ids::x, "1" },
                      { ids::scale, "2" },
                      { ids::opacity, "0.5" },
                      { ids::objectName, 5 } } };
    view.addChild (node, -1, nullptr);

    test::LogCapture log (getLuaLogger());
    // Attached before the widget exists, because the write-backs happen while it is constructed.
    test::RecordingTreeListener recorder (node);
    const FakeWidget widget (node);

    // Every input differs from its converted form, so all of them show up here: the text "0.5"
    // becomes a number, the number 5 becomes text, and the two unusable values are replaced by
    // "custom" and "parent".
    EXPECT_EQ (recorder.propertyChangeTexts(),
               (Strings { "__objectName=\"5\"", "opacity=0.5", "scale=2.0", "x=1", "y=2", "width=3", "height=4",
                          "focus=true", "visible=false", "hitTestMode=\"custom\"", "mouseCursor=\"parent\"" }));
    EXPECT_EQ (widget.common.objectName, "5");
    EXPECT_EQ (widget.common.opacity, 0.5f);
    EXPECT_EQ (widget.common.height, 4);
    EXPECT_TRUE (widget.common.focus);
    EXPECT_FALSE (widget.common.visible);
    EXPECT_TRUE (widget.common.mouseCursor == juce::MouseCursor::ParentCursor);
    EXPECT_TRUE (widget.reactions.empty());
    // The 5 in the paths is the node's own object name. The warnings follow the reading order, not
    // the order in the node.
    EXPECT_EQ (test::warningTexts (log),
               (Strings { "Format error in property assignment:\nview.5.hitTestMode\nGot: 'hand'. Expected: 'all', "
                          "'none', 'custom' or 'natural'",
                          "Format error in property assignment:\nview.5.mouseCursor\nGot: 'Number'. Expected: a "
                          "String" }));
}

TEST (CommonWidgetProperties, LiveChangesReachTheirReactions)
{
    DataTree node { ids::Frame };
    FakeWidget widget (node);

    // The cases share one node and build on each other. In the last one x is already 10, so 10.0
    // counts as equal and calls no reaction.
    const struct
    {
        juce::Identifier property;
        juce::var value;
        Strings reactions;
    } cases[] = {
        { ids::objectName, "knob", { "name" } },
        { ids::opacity, 0.5, { "opacity" } },
        { ids::scale, 2, { "scale" } },
        { ids::x, 10, { "bounds" } },
        { ids::y, 10, { "bounds" } },
        { ids::width, 10, { "bounds" } },
        { ids::height, 10, { "bounds" } },
        { ids::focus, true, { "focus" } },
        { ids::visible, false, { "visibility" } },
        { ids::hitTestMode, "none", {} },
        { ids::mouseCursor, "text", {} },
        { ids::x, 10.0, {} },
    };

    for (const auto& c : cases)
    {
        widget.reactions.clear();
        // No messages are pumped here, so the reaction has to be recorded by the time this call
        // returns.
        node.setProperty (c.property, c.value, nullptr);
        EXPECT_EQ (widget.reactions, c.reactions) << c.property.toString();
    }

    // These two properties have no reaction, so only the members can show that the new values
    // arrived.
    EXPECT_EQ (widget.common.hitTestMode.mode, HitTestMode::none);
    EXPECT_TRUE (widget.common.mouseCursor == juce::MouseCursor::IBeamCursor);
}
} // namespace
