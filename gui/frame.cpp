/*
 * Keeps one entry per child node that yields a component, and turns changes of the node tree into
 * component stacking and grid layout. The constructor builds the entries, sorts them and only then
 * starts listening; from there the listener callbacks find the entry of the changed child and
 * restack or lay out that one alone, while a resize or a change of the grid's own properties lays
 * out the whole list. Scripts may run in the middle of these steps and change the entries, so
 * iterators into them must not be kept across such a step. The background image is requested
 * separately, by path and by size.
 */
#include "gui/frame.h"

#include "foundation/identifiers.h"
#include "gui/create_gui_component.h"
#include "gui/custom_accessibility_handler.h"
#include "gui/grid_item_properties.h"
#include "gui/image_hit_tests.h"

#include <algorithm>

namespace tolvin
{
namespace
{
    namespace defaults
    {
        // A default-constructed colour is fully transparent, so a Frame without the property
        // paints no background.
        const juce::Colour backgroundColour;
        const juce::String backgroundImage;
        constexpr int gridGap = 0;
        constexpr int gridPad = 0;
        // One track of one fraction: with this for rows and columns the padded area is a single
        // cell.
        const GridTracks gridTracks { juce::Grid::Fr (1) };
    } // namespace defaults

    bool isGridProperty (const juce::Identifier& property)
    {
        // These are the properties that rebuild an entry's GridItem. The cell offsets and zIndex
        // are kept beside the item in the entry, so propertyChanged handles them on their own.
        return property == ids::gridRow || property == ids::gridColumn || property == ids::justifyInGridCell
               || property == ids::widthInGridCell || property == ids::heightInGridCell
               || property == ids::xMarginInGridCell || property == ids::yMarginInGridCell;
    }

    // A side of the grid's area: the Frame's side less both paddings, 0 below 1.
    int paddedLength (int length, int pad)
    {
        // A length of 100 with a pad of 10 leaves 80; a length of 15 would leave -5 and gives 0,
        // so the grid is never handed a negative size.
        const auto inner = length - 2 * pad;
        return inner < 1 ? 0 : inner;
    }
} // namespace

// frameProperties is declared last in the class, so the members its callbacks write to are
// constructed before it receives *this.
Frame::Frame (const DataTree& nodeToUse, ProjectResources& resourcesToUse, LuaCallbackConnector& connectorToUse,
              AsyncDeleter<juce::Component>& deleterToUse)
    : GUIComponent (nodeToUse), node (nodeToUse), resources (resourcesToUse), connector (connectorToUse),
      deleter (deleterToUse), backgroundImage (resourcesToUse), frameProperties (nodeToUse, *this)
{
    setOpaque (backgroundColour.getAlpha() == 255);
    repaint();
    backgroundImageChanged();
    createChildren();

    // A Frame placed by its parent's grid is sized by that layout, which runs resized().
    if (! isPlacedByGrid())
    {
        // No layout by a parent grid is to be expected here, so the image request and the first
        // pass over the children are made at once.
        refresh();
        layOutChildren (entries.begin(), entries.end());
    }

    // Registered only after the children exist, so what they write to their nodes while being
    // built does not come back as a callback on half-filled entries.
    node.addListener (this);
    setWantsKeyboardFocus (true);
}

Frame::~Frame()
{
    // A child going away may write into its node; that must not reach the entries while they go.
    node.removeListener (this);
    // Cleared in the body, while the Frame's other members still exist for the children being
    // destroyed.
    entries.clear();
}

void Frame::applyProperties()
{
    // Built once: the pass runs for every property change below the Frame too.
    using Group = PropGroup<Frame>;
    // Captures nothing, so the static properties below can share it and receive the Frame as an
    // argument.
    const auto onGridChange = [] (Frame& frame) { frame.gridChanged(); };
    static const Group::Prop<juce::Colour> backgroundColorProp { ids::backgroundColor, &defaults::backgroundColour,
                                                                 [] (Frame& frame)
                                                                 { frame.backgroundColourChanged(); } };
    static const Group::Prop<juce::String> backgroundImageProp { ids::backgroundImage, &defaults::backgroundImage,
                                                                 [] (Frame& frame)
                                                                 { frame.backgroundImageChanged(); } };
    static const Group::Prop<int> gridGapProp { ids::gridGap, &defaults::gridGap, onGridChange };
    static const Group::Prop<int> gridPadProp { ids::gridPad, &defaults::gridPad, onGridChange };
    static const Group::Prop<GridTracks> gridRowsProp { ids::gridRows, &defaults::gridTracks, onGridChange };
    static const Group::Prop<GridTracks> gridColumnsProp { ids::gridColumns, &defaults::gridTracks, onGridChange };

    frameProperties.apply (backgroundColour, backgroundColorProp);
    frameProperties.apply (backgroundImagePath, backgroundImageProp);
    frameProperties.apply (gridGap, gridGapProp);
    frameProperties.apply (gridPad, gridPadProp);
    frameProperties.apply (gridRows, gridRowsProp);
    frameProperties.apply (gridColumns, gridColumnsProp);
}

void Frame::backgroundColourChanged()
{
    // JUCE skips painting what lies behind an opaque component, so only a full alpha of 255 may
    // claim it; at 254 the parent still shows through.
    setOpaque (backgroundColour.getAlpha() == 255);
    repaint();
}

void Frame::backgroundImageChanged()
{
    // The path itself is new, so the image is requested even though the size is the same.
    requestBackgroundImage (false);
}

void Frame::requestBackgroundImage (bool onlyIfSizeChanged)
{
    // Without a path there is nothing to size: a request would only release the image.
    if (backgroundImagePath.isEmpty())
        backgroundImage.release();
    else
        loadComponentImage (backgroundImage, *this, backgroundImagePath, onlyIfSizeChanged);
}

void Frame::gridChanged()
{
    // The bounds have not changed, but new tracks, gap or padding move the children, so the layout
    // of a resize is run again.
    resized();
}

void Frame::paint (juce::Graphics& g)
{
    if (backgroundColour.getAlpha() != 0)
        g.fillAll (backgroundColour);

    if (backgroundImage.image.isValid())
        drawComponentImage (backgroundImage, g, backgroundImage.image, getLocalBounds());
}

void Frame::resized()
{
    refresh();
    layOutChildren (entries.begin(), entries.end());
}

void Frame::refresh()
{
    // A layout that leaves the pixel size alone, such as one after a gap change, does not load the
    // image again.
    requestBackgroundImage (true);
}

std::unique_ptr<juce::AccessibilityHandler> Frame::createAccessibilityHandler()
{
    return std::make_unique<CustomAccessibilityHandler> (*this, node);
}

bool Frame::naturalHitTest (int x, int y, int expandX, int expandY)
{
    // Any visible colour covers the whole Frame, so neither children nor image need asking.
    if (backgroundColour.getAlpha() != 0)
        return true;

    for (const auto& entry : entries)
    {
        auto& child = *entry.component;
        // A child at (10, 20) sees the point (15, 25) as (5, 5). Its bounds are checked as well,
        // because a component's hitTest may accept points outside them. The margins are not
        // applied to children.
        const auto local = child.getLocalPoint (this, juce::Point<int> (x, y));
        if (child.isVisible() && child.getLocalBounds().contains (local) && child.hitTest (local.x, local.y))
            return true;
    }

    // The whole image is one frame stretched over the Frame.
    return hitTestSpriteFrame (backgroundImage, x, y, expandX, expandY, getLocalBounds(), Orientation::horizontal, 1,
                               0);
}

void Frame::createChildren()
{
    entries.clear();
    // An upper bound: accessibility nodes and nodes without a component get no entry.
    entries.reserve (static_cast<size_t> (node.getNumChildren()));

    for (int i = 0; i < node.getNumChildren(); ++i)
        addChildEntry (node.getChild (i));

    // Equal zIndex values keep node order, so the stacking is the same on every run.
    const auto below = [] (const ChildEntry& a, const ChildEntry& b) { return a.zIndex < b.zIndex; };
    // With zIndex values 2, 0, 2 the second child comes first and the two others keep their order.
    if (! std::is_sorted (entries.begin(), entries.end(), below))
        std::stable_sort (entries.begin(), entries.end(), below);

    // Each component is added in front of the earlier ones, so ascending zIndex puts the highest
    // on top. Adding does not make a component visible.
    for (auto& entry : entries)
        addChildComponent (*entry.component);
}

// Returns true only when an entry was appended at the back, which childAdded relies on. The
// component is not yet a child of the Frame at that point.
bool Frame::addChildEntry (const DataTree& child)
{
    if (child.getType() == ids::AccessibilityHandler)
        return false;

    auto component = createGUIComponent (child, resources, connector, deleter);
    if (component == nullptr)
        return false;

    ChildEntry entry { std::move (component), child, readZIndex (child), std::nullopt, readGridCellOffset (child) };
    // The qualifier is needed: the member isPlacedByGrid, which asks about the Frame itself, hides
    // the free function.
    if (tolvin::isPlacedByGrid (child))
        entry.gridItem = makeGridItem (child);

    entries.push_back (std::move (entry));
    return true;
}

// Lays out the grid children in the range; entries outside it are neither moved nor taken into
// account by the grid.
void Frame::layOutChildren (Entries::iterator first, Entries::iterator last)
{
    // The pass keeps its own grid and offsets: a script told of the moves may
    // change the children, or start another pass, before this one is over.
    // JUCE's defaults (stretch everywhere, implicit tracks of automatic size)
    // are the Frame's.
    const auto isGridItem = [] (const ChildEntry& entry) { return entry.gridItem.has_value(); };
    const auto numItems = static_cast<int> (std::count_if (first, last, isGridItem));
    // Children without a grid item keep the bounds they have.
    if (numItems == 0)
        return;

    juce::Grid pass;
    std::vector<juce::Point<int>> offsets;
    pass.items.ensureStorageAllocated (numItems);
    offsets.reserve (static_cast<size_t> (numItems));
    for (auto entry = first; entry != last; ++entry)
        if (isGridItem (*entry))
        {
            // The component is attached to the copy in the pass, not to the item stored in the
            // entry.
            pass.items.add (*entry->gridItem);
            pass.items.getReference (pass.items.size() - 1).associatedComponent = entry->component.get();
            offsets.push_back (entry->offset);
        }

    pass.templateRows = gridRows;
    pass.templateColumns = gridColumns;
    pass.setGap (juce::Grid::Px (gridGap));
    pass.performLayout ({ gridPad, gridPad, paddedLength (getWidth(), gridPad), paddedLength (getHeight(), gridPad) });

    // A component removed meanwhile waits in the deleter, so the pointers still hold.
    for (int i = 0; i < pass.items.size(); ++i)
    {
        // Items and offsets were filled in the same order, so one index serves both. The grid has
        // just set the bounds, so an offset is added to the cell position and does not pile up
        // over passes: a cell at (10, 10) with offset (3, -2) gives (13, 8).
        auto& component = *pass.items.getReference (i).associatedComponent;
        component.setTopLeftPosition (component.getPosition() + offsets[static_cast<size_t> (i)]);
    }
}

// Puts the component directly behind the nearest higher zIndex. With others at 0, 2 and 5, an
// entry at 1 goes behind the 2. With none higher it goes to the front, without taking the keyboard
// focus.
void Frame::restack (const ChildEntry& entry)
{
    const ChildEntry* inFront = nullptr;
    for (const auto& other : entries)
        if (other.zIndex > entry.zIndex && (inFront == nullptr || other.zIndex < inFront->zIndex))
            inFront = &other;

    if (inFront != nullptr)
        entry.component->toBehind (inFront->component.get());
    else
        entry.component->toFront (false);
}

// Returns end() for a child without an entry. Adding or erasing entries invalidates the result.
Frame::Entries::iterator Frame::findEntry (const DataTree& child)
{
    return std::find_if (entries.begin(), entries.end(), [&] (const ChildEntry& entry) { return entry.node == child; });
}

void Frame::propertyChanged (DataTree& tree, const juce::Identifier& property)
{
    // Changes to the Frame's own node or to deeper descendants are not for the entries.
    if (tree.getParent() != node)
        return;

    const auto entry = findEntry (tree);
    if (entry == entries.end())
        return;

    if (property == ids::zIndex)
    {
        // The entries are not sorted again; restack scans the whole list and does not need their
        // order.
        entry->zIndex = readZIndex (tree);
        restack (*entry);
    }
    else if (isGridProperty (property))
    {
        // When the last placing property goes, the item is dropped, the pass finds nothing to lay
        // out and the component stays where it was.
        entry->gridItem = tolvin::isPlacedByGrid (tree) ? std::optional (makeGridItem (tree)) : std::nullopt;
        layOutChildren (entry, std::next (entry));
    }
    else if (property == ids::xOffsetInGridCell || property == ids::yOffsetInGridCell)
    {
        // Stored even for a child outside the grid, where the pass below does nothing.
        entry->offset = readGridCellOffset (tree);
        layOutChildren (entry, std::next (entry));
    }
}

void Frame::childAdded (DataTree& parent, DataTree& child)
{
    if (parent != node)
        return;

    if (child.getType() == ids::AccessibilityHandler)
    {
        // A hidden accessibility node takes the Frame itself out of the accessibility tree.
        accessibilityNodeChanged (! isAccessibilityHidden (child));
        return;
    }

    if (! addChildEntry (child))
        return;

    // Each step may run scripts that change the children, so the entry is looked up again after it.
    addChildComponent (*entries.back().component);
    if (const auto entry = findEntry (child); entry != entries.end())
        restack (*entry);
    if (const auto entry = findEntry (child); entry != entries.end() && entry->gridItem.has_value())
        layOutChildren (entry, std::next (entry));
}

void Frame::childRemoved (DataTree& parent, DataTree& child, int)
{
    if (parent != node)
        return;

    const auto entry = findEntry (child);
    if (entry == entries.end())
    {
        // Without its accessibility node the Frame is accessible again.
        if (child.getType() == ids::AccessibilityHandler)
            accessibilityNodeChanged (true);
        return;
    }

    // The entry goes first: taking the component off may run scripts that change the children.
    auto component = std::move (entry->component);
    entries.erase (entry);
    removeChildComponent (component.get());
    deleter.deleteAsync (std::move (component));
}

void Frame::accessibilityNodeChanged (bool accessible)
{
    setAccessible (accessible);
    // Discards the current handler, so that JUCE asks createAccessibilityHandler for a new one
    // when it is next needed.
    invalidateAccessibilityHandler();
}
} // namespace tolvin
