#pragma once

#include "gui/async_deleter.h"
#include "gui/component_image.h"
#include "gui/grid_values.h"
#include "gui/gui_component.h"
#include "gui/prop_group.h"

#include <memory>
#include <optional>
#include <vector>

namespace tolvin
{
class LuaCallbackConnector;
class ProjectResources;

/** The container of the data-driven GUI: the component of a node of type
    "Frame". It paints an optional background colour and image, makes a child
    component for every child node through the element factory, stacks them by
    "zIndex" and places those that ask for it ("gridRow", "gridColumn") on a
    grid whose tracks, gap and padding are its own properties. It follows its
    child nodes as they are added, removed and changed.

    A removed child's component goes to the deleter, never deleted inside the
    notification, so a script may remove a node from inside that node's own
    callback. The resources, connector and deleter must outlive the Frame.
    Message thread only. */
class Frame : public GUIComponent<juce::ImageComponent>, private DataTree::Listener
{
public:
    /** Builds the Frame and its children on the node; children are made with
        the same resources, connector and deleter. */
    Frame (const DataTree& node, ProjectResources& resources, LuaCallbackConnector& connector,
           AsyncDeleter<juce::Component>& deleter);
    ~Frame() override;

    void paint (juce::Graphics& g) override;
    /** Reloads the background image when its pixel size changed and lays out every grid child. */
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** A hit where the background is not transparent, else over a child that
        accepts the point, else where the background image is not transparent
        within the margins. */
    bool naturalHitTest (int x, int y, int expandX, int expandY) override;

    /** Requests the background image again when the pixel size it needs changed. */
    void refresh() override;

    /** The Frame does not follow its descendants' focus into its own node. */
    void focusOfChildComponentChanged (FocusChangeType) override {}

    /** The background image as last delivered, with the pixel size it was requested at. */
    const ComponentImage& getBackgroundImage() const noexcept { return backgroundImage; }

private:
    friend class PropGroup<Frame>;
    struct ChildEntry
    {
        std::unique_ptr<juce::Component> component;
        DataTree node;
        int zIndex = 0;
        // Present while the node has "gridRow" or "gridColumn".
        std::optional<juce::GridItem> gridItem;
        juce::Point<int> offset;
    };

    using Entries = std::vector<ChildEntry>;

    /** Runs the Frame's own properties through its group. */
    void applyProperties();

    void propertyChanged (DataTree& tree, const juce::Identifier& property) override;
    void childAdded (DataTree& parent, DataTree& child) override;
    void childRemoved (DataTree& parent, DataTree& child, int index) override;

    void backgroundColourChanged();
    void backgroundImageChanged();
    void requestBackgroundImage (bool onlyIfSizeChanged);
    void gridChanged();

    void createChildren();
    bool addChildEntry (const DataTree& child);
    void layOutChildren (Entries::iterator first, Entries::iterator last);
    void restack (const ChildEntry& entry);
    Entries::iterator findEntry (const DataTree& child);
    void accessibilityNodeChanged (bool accessible);

    // The registration of the Frame's own listener belongs to this handle.
    DataTree node;
    ProjectResources& resources;
    LuaCallbackConnector& connector;
    AsyncDeleter<juce::Component>& deleter;

    juce::Colour backgroundColour;
    juce::String backgroundImagePath;
    int gridGap = 0;
    int gridPad = 0;
    GridTracks gridRows;
    GridTracks gridColumns;

    ComponentImage backgroundImage;
    // Sorted by zIndex when the children are first made; later children are appended.
    Entries entries;

    PropGroup<Frame> frameProperties;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Frame)
};
} // namespace tolvin
