/*
 * Keeps a scrolling view and its data node in step in both directions. Property changes pass
 * through frameProperties into the fields and on to the view, its scroll bars or its content,
 * while moves of the view return through visibleAreaChanged into the node. A bounds change on the
 * content node runs in three steps: contentWatch saves the view position, the widget moves itself,
 * and the frame's own propertyChanged refits the content and restores the position.
 * heldViewPosition is set for that span and mutes the write-back, so the order in which the
 * listeners are called matters.
 */
#include "gui/scroll_frame.h"

#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "gui/create_gui_component.h"
#include "gui/custom_accessibility_handler.h"
#include "gui/natural_size_image.h"
#include "gui/single_child_container.h"

#include <algorithm>
#include <utility>

namespace tolvin
{
namespace
{
    namespace defaults
    {
        // A default Colour is transparent black, so a frame without the property shows no
        // background of its own.
        const juce::Colour backgroundColour;
        constexpr int scrollPosition = 0;
        constexpr bool fitChild = false;
        constexpr int scrollBarWidth = 12;
        constexpr Orientation spriteOrientation = Orientation::vertical;
        const juce::String scrollBarImage;
        const juce::Colour scrollBarColour { 0xff808080 };
        constexpr double scrollBarCornerRadius = 4.0;
    } // namespace defaults

    // White at a fifth of full opacity: alpha 0x33 is 51 of 255.
    const juce::Colour trackColour { 0x33ffffff };

    // A Viewport scrolls by moving its content, so a widget that re-applies its own bounds throws
    // the scroll offset away. A new position or scale can cause that as much as a new size.
    bool movesTheWidget (const juce::Identifier& property)
    {
        return property == ids::x || property == ids::y || property == ids::width || property == ids::height
               || property == ids::scale;
    }

    // The string is made on the first call, so it does not depend on the order in which global
    // objects of different source files are initialised.
    const juce::String& typeName()
    {
        static const juce::String name = ids::ScrollFrame.toString();
        return name;
    }
} // namespace

// The content is created before the bar thickness is set, so the fit inside setContent may use an
// earlier thickness; the resized() at the end fits it again with the final one. frameProperties is
// the last member, so the fields it works on are initialised before it.
ScrollFrame::ScrollFrame (const DataTree& nodeToUse, ProjectResources& resourcesToUse,
                          LuaCallbackConnector& connectorToUse, AsyncDeleter<juce::Component>& deleterToUse)
    : GUIComponent (nodeToUse), node (nodeToUse), resources (resourcesToUse), connector (connectorToUse),
      deleter (deleterToUse), scrollBarLookAndFeel (resourcesToUse), frameProperties (nodeToUse, *this)
{
    if (const auto first = firstContentChild (node); first.isValid())
        setContent (first);
    warnExtraChildren (node, typeName());

    setScrollBarThickness (scrollBarWidth);
    loadScrollBarImages();
    scrollBarColourChanged();
    scrollBarCornerRadiusChanged();

    // The node gets the position it lacks; from here on the view's moves are mirrored
    // into it, so a position beyond the content is written back as where the view ends.
    writeScrollPosition (ids::scrollPositionX, scrollPositionX);
    writeScrollPosition (ids::scrollPositionY, scrollPositionY);
    mirroringScrollPosition = true;
    setViewPosition (scrollPositionX, scrollPositionY);

    scrollBarLookAndFeel.setColour (juce::ScrollBar::trackColourId, trackColour);
    setLookAndFeel (&scrollBarLookAndFeel);
    node.addListener (this);
    resized();
}

ScrollFrame::~ScrollFrame()
{
    // Neither the content going nor the look-and-feel leaving may write into the node.
    node.removeListener (this);
    mirroringScrollPosition = false;
    content.reset();
    // The look-and-feel is a member and is destroyed before the Viewport base, whose scroll bars
    // still refer to it, so it has to be detached here.
    setLookAndFeel (nullptr);
}

// The handlers capture nothing and receive the frame as an argument, which lets one static set of
// properties serve every frame.
void ScrollFrame::applyProperties()
{
    // Built once: the pass runs for every property change below the frame too.
    using Group = PropGroup<ScrollFrame>;
    // The orientation shares this handler with the two paths because turning the sheets changes
    // which side gives the bar thickness.
    const auto onImageChange = [] (ScrollFrame& frame) { frame.loadScrollBarImages(); };
    static const Group::Prop<juce::Colour> backgroundColorProp { ids::backgroundColor, &defaults::backgroundColour,
                                                                 [] (ScrollFrame& frame) { frame.repaint(); } };
    // Moves one axis and takes the other from the view itself. With the view at (30, 200), writing
    // 50 to the x property scrolls to (50, 200).
    static const Group::Prop<int> scrollPositionXProp {
        ids::scrollPositionX, &defaults::scrollPosition,
        [] (ScrollFrame& frame) { frame.setViewPosition (frame.scrollPositionX, frame.getViewPositionY()); }
    };
    static const Group::Prop<int> scrollPositionYProp {
        ids::scrollPositionY, &defaults::scrollPosition,
        [] (ScrollFrame& frame) { frame.setViewPosition (frame.getViewPositionX(), frame.scrollPositionY); }
    };
    static const Group::Prop<bool> fitChildWidthProp { ids::fitChildWidth, &defaults::fitChild,
                                                       [] (ScrollFrame& frame) { frame.resized(); } };
    static const Group::Prop<bool> fitChildHeightProp { ids::fitChildHeight, &defaults::fitChild,
                                                        [] (ScrollFrame& frame) { frame.resized(); } };
    static const Group::Prop<int> scrollBarWidthProp { ids::scrollBarWidth, &defaults::scrollBarWidth,
                                                       [] (ScrollFrame& frame)
                                                       { frame.setThickness (frame.scrollBarWidth); } };
    static const Group::Prop<Orientation> spriteOrientationProp { ids::spriteOrientation, &defaults::spriteOrientation,
                                                                  onImageChange };
    static const Group::Prop<juce::String> scrollBarCapImageProp { ids::scrollBarCapImage, &defaults::scrollBarImage,
                                                                   onImageChange };
    static const Group::Prop<juce::String> scrollBarMiddleImageProp { ids::scrollBarMiddleImage,
                                                                      &defaults::scrollBarImage, onImageChange };
    static const Group::Prop<juce::Colour> scrollBarColorProp { ids::scrollBarColor, &defaults::scrollBarColour,
                                                                [] (ScrollFrame& frame)
                                                                { frame.scrollBarColourChanged(); } };
    static const Group::Prop<double> scrollBarCornerRadiusProp { ids::scrollBarCornerRadius,
                                                                 &defaults::scrollBarCornerRadius,
                                                                 [] (ScrollFrame& frame)
                                                                 { frame.scrollBarCornerRadiusChanged(); } };

    frameProperties.apply (backgroundColour, backgroundColorProp);
    frameProperties.apply (scrollPositionX, scrollPositionXProp);
    frameProperties.apply (scrollPositionY, scrollPositionYProp);
    frameProperties.apply (fitChildWidth, fitChildWidthProp);
    frameProperties.apply (fitChildHeight, fitChildHeightProp);
    frameProperties.apply (scrollBarWidth, scrollBarWidthProp);
    frameProperties.apply (spriteOrientation, spriteOrientationProp);
    frameProperties.apply (scrollBarCapImagePath, scrollBarCapImageProp);
    frameProperties.apply (scrollBarMiddleImagePath, scrollBarMiddleImageProp);
    frameProperties.apply (scrollBarColour, scrollBarColorProp);
    frameProperties.apply (scrollBarCornerRadius, scrollBarCornerRadiusProp);
}

void ScrollFrame::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
}

// The content is fitted first because Viewport::resized() decides from the content's size which
// bars to show and how far they reach.
void ScrollFrame::resized()
{
    fitContent();
    Viewport::resized();
}

void ScrollFrame::visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea)
{
    // While a position is held, the view's moves come from the widget placing itself and not from
    // scrolling, so they must not reach the node.
    if (! mirroringScrollPosition || heldViewPosition.has_value())
        return;

    writeScrollPosition (ids::scrollPositionX, newVisibleArea.getX());
    writeScrollPosition (ids::scrollPositionY, newVisibleArea.getY());
}

std::unique_ptr<juce::AccessibilityHandler> ScrollFrame::createAccessibilityHandler()
{
    return std::make_unique<CustomAccessibilityHandler> (*this, node);
}

// The check is made for each coordinate, so applying x does not stop a change of y from being
// recorded. For content 1000 wide in a view of 700, a script's 500 scrolls to 300 and the node
// keeps 500; a forced update writes the 300.
void ScrollFrame::writeScrollPosition (const juce::Identifier& name, int position)
{
    // A position being applied from the node stays as the script wrote it.
    if (frameProperties.isApplying (name) && ! frameProperties.isForcingUpdate())
        return;
    frameProperties.setPropertyIfChanged (name, position, true);
}

// Expects that no content is held, since assigning to content would delete an old widget on the
// spot. The watch must be registered before createGUIComponent, where the widget starts listening
// to the same node; registered later, it would save the position after the widget had already
// moved.
void ScrollFrame::setContent (const DataTree& child)
{
    contentNode = child;
    contentNode.addListener (&contentWatch);
    warnGridPropertiesOnChild (child, typeName());
    content = createGUIComponent (child, resources, connector, deleter);
    // False leaves ownership with the content pointer, so the Viewport does not delete the widget
    // as well.
    setViewedComponent (content.get(), false);
    fitContent();
}

// Each axis is fitted on its own. A frame 200 wide with bars 12 thick gives a fitted child 188; a
// frame narrower than the bars gives a negative width, which setSize treats as zero.
void ScrollFrame::fitContent()
{
    if (content == nullptr)
        return;

    // The thickness counts whether or not a bar shows, so the size does not
    // change when one appears.
    const auto thickness = getScrollBarThickness();
    const auto width = fitChildWidth ? getWidth() - thickness : static_cast<int> (contentNode.getProperty (ids::width));
    const auto height =
        fitChildHeight ? getHeight() - thickness : static_cast<int> (contentNode.getProperty (ids::height));
    content->setSize (width, height);
}

void ScrollFrame::setThickness (int thickness)
{
    setScrollBarThickness (thickness);
    fitContent();
}

// Setting a colour on a look-and-feel does not redraw the components that use it, so both bars are
// repainted by hand.
void ScrollFrame::scrollBarColourChanged()
{
    scrollBarLookAndFeel.setColour (juce::ScrollBar::thumbColourId, scrollBarColour);
    getVerticalScrollBar().repaint();
    getHorizontalScrollBar().repaint();
}

void ScrollFrame::scrollBarCornerRadiusChanged()
{
    scrollBarLookAndFeel.cornerRadius = scrollBarCornerRadius;
    repaint();
}

void ScrollFrame::loadScrollBarImages()
{
    scrollBarLookAndFeel.imageOrientation = spriteOrientation;
    // Both flags are cleared before either request. If the middle flag were still true from the
    // last load, a cap answered at once would be judged together with the old middle image.
    capImageSettled = false;
    middleImageSettled = false;

    // An answer may come at once, from the cache, before the other image is asked for.
    loadNaturalSizeImage (scrollBarLookAndFeel.capImage, *this, scrollBarCapImagePath,
                          [this]
                          {
                              capImageSettled = true;
                              scrollBarImagesSettled();
                          });
    loadNaturalSizeImage (scrollBarLookAndFeel.middleImage, *this, scrollBarMiddleImagePath,
                          [this]
                          {
                              middleImageSettled = true;
                              scrollBarImagesSettled();
                          });
}

// Runs after each answer but acts only on the second, so the warnings and the thickness rest on
// the final pair. When neither image is valid there is no warning, as the flat style may simply be
// what the script wants.
void ScrollFrame::scrollBarImagesSettled()
{
    if (! capImageSettled || ! middleImageSettled)
        return;

    const auto& cap = scrollBarLookAndFeel.capImage.image;
    const auto& middle = scrollBarLookAndFeel.middleImage.image;

    // Frames follow each other along the orientation, so the other side is the thickness. Vertical
    // sheets 16 and 14 wide give min(16, 14) = 14, the largest size at which neither piece is
    // enlarged across the bar.
    if (cap.isValid() && middle.isValid())
    {
        // The sheets give the thickness unless the script chose one.
        if (! node.hasProperty (ids::scrollBarWidth))
            setThickness (spriteOrientation == Orientation::horizontal ? std::min (cap.getHeight(), middle.getHeight())
                                                                       : std::min (cap.getWidth(), middle.getWidth()));
    }
    else if (cap.isValid())
    {
        luaWarning ("Scroll bar middle image is missing, falling back to default style.");
    }
    else if (middle.isValid())
    {
        luaWarning ("Scroll bar end image is missing, falling back to default style.");
    }

    // Needed for every outcome, because the thumb may have changed between the image and the flat
    // style without any change of size.
    getVerticalScrollBar().repaint();
    getHorizontalScrollBar().repaint();
}

// Changes anywhere below the frame's node arrive here too, so all but the content node's own are
// dropped. The new size is applied before the held position is restored, since the content's size
// limits how far the view can go.
void ScrollFrame::propertyChanged (DataTree& tree, const juce::Identifier& property)
{
    if (tree != contentNode)
        return;

    if (property == ids::width || property == ids::height)
        fitContent();
    else if (property == ids::gridColumn || property == ids::gridRow)
        warnGridPropertiesOnChild (contentNode, typeName());

    // The widget has applied its bounds: the view goes back to where it was,
    // or as near as the content's new size allows.
    if (const auto held = std::exchange (heldViewPosition, std::nullopt))
    {
        // The hold is already cleared, so this move is mirrored as usual. The explicit writes
        // cover a view that does not move now but was shifted while muted. If content in a view
        // 200 high shrinks from 500 to 400, a held y of 300 becomes 200 in the node.
        setViewPosition (*held);
        writeScrollPosition (ids::scrollPositionX, getViewPositionX());
        writeScrollPosition (ids::scrollPositionY, getViewPositionY());
    }
}

// A position already held is kept, because a second change arriving before the first is finished
// would save the place the widget had moved to.
void ScrollFrame::ContentBoundsWatch::propertyChanged (DataTree& tree, const juce::Identifier& property)
{
    if (tree == owner.contentNode && movesTheWidget (property) && ! owner.heldViewPosition.has_value())
        owner.heldViewPosition = owner.getViewPosition();
}

// The new child is already counted here, so a count of 1 means it is the only content and can be
// adopted.
void ScrollFrame::childAdded (DataTree& parent, DataTree& child)
{
    if (parent != node || child.getType() == ids::AccessibilityHandler)
        return;

    if (countContentChildren (node) >= 2)
        warnExtraChildren (node, typeName());
    else
        setContent (child);
}

void ScrollFrame::childRemoved (DataTree& parent, DataTree& child, int)
{
    if (parent != node || child != contentNode)
        return;

    // The widget may be running the script that removed its node.
    setViewedComponent (nullptr, false);
    // The listener has to come off through this handle before the handle is emptied, as the
    // registration goes with it.
    contentNode.removeListener (&contentWatch);
    contentNode = {};
    // A position saved for the old widget must not be restored on the next one.
    heldViewPosition.reset();
    deleter.deleteAsync (std::move (content));
}
} // namespace tolvin
