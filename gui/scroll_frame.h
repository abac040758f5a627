#pragma once

#include "gui/async_deleter.h"
#include "gui/gui_component.h"
#include "gui/prop_group.h"
#include "gui/scroll_bar_look_and_feel.h"

#include <memory>
#include <optional>

namespace tolvin
{
class LuaCallbackConnector;
class ProjectResources;

/** The scrolling container of the data-driven GUI: the component of a node
    of type "ScrollFrame". Its first content child becomes the one widget it
    scrolls (made through the element factory; further children are reported
    and ignored), sized by the child's "width" and "height" or, with
    "fitChildWidth" and "fitChildHeight", by the frame less the scroll-bar
    thickness. The scroll position lives in "scrollPositionX" and
    "scrollPositionY": a script's write scrolls, and scrolling by the user is
    written back.

    The scroll bars are drawn by its own look-and-feel, from the resources
    "scrollBarCapImage" and "scrollBarMiddleImage" when both load, else flat
    in "scrollBarColor". Replaced content goes to the deleter, never deleted
    inside the notification that replaced it. The resources, connector and
    deleter must outlive the frame. Message thread only. */
class ScrollFrame : public GUIComponent<juce::Viewport>, private DataTree::Listener
{
public:
    using ScrollBarLookAndFeel = tolvin::ScrollBarLookAndFeel;

    /** Builds the frame and its content on the node; the content is made with
        the same resources, connector and deleter. */
    ScrollFrame (const DataTree& node, ProjectResources& resources, LuaCallbackConnector& connector,
                 AsyncDeleter<juce::Component>& deleter);
    ~ScrollFrame() override;

    /** The widget being scrolled, or null when there is none. */
    juce::Component* getContent() const noexcept { return content.get(); }

    /** The look-and-feel that draws the scroll bars. */
    const ScrollBarLookAndFeel& getScrollBarLookAndFeel() const noexcept { return scrollBarLookAndFeel; }

    void paint (juce::Graphics& g) override;
    /** Fits the content, then lays out the view and its scroll bars. */
    void resized() override;
    /** Writes the visible area's origin into the node, except for a
        coordinate the frame is applying from the node right now. */
    void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** The whole frame takes the mouse, whatever shows through its background. */
    bool naturalHitTest (int, int, int, int) override { return true; }

    /** Nothing here depends on the pixel size: the scroll-bar images are drawn scaled. */
    void refresh() override {}

    /** The frame does not follow its descendants' focus into its own node. */
    void focusOfChildComponentChanged (FocusChangeType) override {}

private:
    friend class PropGroup<ScrollFrame>;

    /** Hears the content node's bounds changes before the content widget
        does (it registers first), since the widget then moves itself to its
        node's x and y, away from where the view had scrolled it. */
    class ContentBoundsWatch : public DataTree::Listener
    {
    public:
        explicit ContentBoundsWatch (ScrollFrame& ownerToServe) : owner (ownerToServe) {}

        void propertyChanged (DataTree& tree, const juce::Identifier& property) override;

    private:
        ScrollFrame& owner;
    };

    /** Runs the frame's own properties through its group. */
    void applyProperties();

    void propertyChanged (DataTree& tree, const juce::Identifier& property) override;
    void childAdded (DataTree& parent, DataTree& child) override;
    void childRemoved (DataTree& parent, DataTree& child, int index) override;

    void setContent (const DataTree& child);
    void fitContent();
    /** Sets the scroll-bar thickness and fits the content to it. */
    void setThickness (int thickness);
    void writeScrollPosition (const juce::Identifier& name, int position);
    void scrollBarColourChanged();
    void scrollBarCornerRadiusChanged();
    void loadScrollBarImages();
    void scrollBarImagesSettled();

    // The registration of the frame's own listener belongs to this handle.
    DataTree node;
    ProjectResources& resources;
    LuaCallbackConnector& connector;
    AsyncDeleter<juce::Component>& deleter;

    juce::Colour backgroundColour;
    int scrollPositionX = 0;
    int scrollPositionY = 0;
    bool fitChildWidth = false;
    bool fitChildHeight = false;
    int scrollBarWidth = 0;
    Orientation spriteOrientation = Orientation::vertical;
    juce::String scrollBarCapImagePath;
    juce::String scrollBarMiddleImagePath;
    juce::Colour scrollBarColour;
    double scrollBarCornerRadius = 0.0;

    ScrollBarLookAndFeel scrollBarLookAndFeel;
    // Whether each scroll-bar image's latest request has been answered.
    bool capImageSettled = false;
    bool middleImageSettled = false;
    // Off until the node's first position is applied, so that setting up the
    // view does not overwrite it, and again while the frame goes.
    bool mirroringScrollPosition = false;

    // The watch's registration belongs to this handle.
    DataTree contentNode;
    ContentBoundsWatch contentWatch { *this };
    std::unique_ptr<juce::Component> content;
    // The view's position from before the content widget applies a bounds change
    // until the frame has fitted it; the view's moves meanwhile are not mirrored.
    std::optional<juce::Point<int>> heldViewPosition;

    PropGroup<ScrollFrame> frameProperties;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScrollFrame)
};
} // namespace tolvin
