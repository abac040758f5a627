#include "gui/create_gui_component.h"

#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "gui/frame.h"
#include "gui/gui_component_creators.h"
#include "gui/scroll_frame.h"
#include "gui/text_field.h"

#include <vector>

namespace tolvin
{
namespace
{
    struct Row
    {
        juce::Identifier type;
        GUIComponentCreator create;
    };

    // The node types with a widget, in the order they are tried; one row each.
    const std::vector<Row>& typeTable()
    {
        static const std::vector<Row> rows {
            { ids::Frame, createContainerWidget<Frame> },
            { ids::TextField, createResourceWidget<TextField> },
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
    for (const auto& row : typeTable())
        if (row.type == type)
            return row.create ({ node, resources, connector, deleter });

    luaWarning ("Ignoring GUI element of unknown type: {}", type.toString());
    return {};
}
} // namespace tolvin
