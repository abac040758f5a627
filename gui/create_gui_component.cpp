/*
 * Turns a node into a widget by looking up the node's type in a fixed table and calling the
 * creator function found there. The table is built on the first lookup and then reused. The
 * creator receives the node together with the shared resources, connector and deleter, and its
 * result goes straight to the caller.
 */
#include "gui/create_gui_component.h"

#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "gui/arc_segment.h"
#include "gui/ellipse.h"
#include "gui/fader.h"
#include "gui/frame.h"
#include "gui/gui_component_creators.h"
#include "gui/popup.h"
#include "gui/rectangle.h"
#include "gui/scroll_frame.h"
#include "gui/sprite_button.h"
#include "gui/sprite_dial.h"
#include "gui/sprite_image.h"
#include "gui/sprite_toggle.h"
#include "gui/svg_path.h"
#include "gui/text_field.h"

#include <vector>

namespace tolvin
{
namespace
{
    // Pairs a node type with the function that builds its widget.
    struct Row
    {
        juce::Identifier type;
        GUIComponentCreator create;
    };

    // The node types with a widget, in the order they are tried; one row each.
    const std::vector<Row>& typeTable()
    {
        // A new widget type needs a row here with a creator that suits it, since a type without a
        // row is only logged and skipped.
        static const std::vector<Row> rows {
            { ids::Frame, createContainerWidget<Frame> },
            { ids::Popup, createPopup },
            { ids::SpriteImage, createResourceWidget<SpriteImage> },
            { ids::Fader, createResourceWidget<Fader> },
            { ids::Dial, createResourceWidget<SpriteDial> },
            { ids::TextField, createResourceWidget<TextField> },
            { ids::Toggle, createResourceWidget<SpriteToggle> },
            { ids::Button, createResourceWidget<SpriteButton> },
            { ids::Rectangle, createNodeWidget<Rectangle> },
            { ids::Ellipse, createNodeWidget<Ellipse> },
            { ids::ArcSegment, createNodeWidget<ArcSegment> },
            { ids::SVGPath, createNodeWidget<SVGPath> },
            { ids::ScrollFrame, createContainerWidget<ScrollFrame> },
        };
        return rows;
    }
} // namespace

std::unique_ptr<juce::Component> createGUIComponent (const DataTree& node, ProjectResources& resources,
                                                     LuaCallbackConnector& connector,
                                                     AsyncDeleter<juce::Component>& deleter)
{
    const auto type = node.getType();
    // The first match wins, so a second row for the same type would never be reached.
    for (const auto& row : typeTable())
        if (row.type == type)
            return row.create ({ node, resources, connector, deleter });

    luaWarning ("Ignoring GUI element of unknown type: {}", type.toString());
    // Callers must check for this empty pointer.
    return {};
}
} // namespace tolvin
