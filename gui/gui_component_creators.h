#pragma once

#include "foundation/data_tree.h"
#include "foundation/project_resources.h"
#include "gui/async_deleter.h"
#include "scripting/lua_callback_connector.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tolvin
{
/** What the element factory has for the widget of one node. */
struct GUIComponentArguments
{
    const DataTree& node;
    ProjectResources& resources;
    LuaCallbackConnector& connector;
    AsyncDeleter<juce::Component>& deleter;
};

/** Makes the widget of a node; one per row of the element factory's type table. */
using GUIComponentCreator = std::unique_ptr<juce::Component> (*) (const GUIComponentArguments&);

/** Constructs Widget from the node and widgetArgs, then lets the connector
    connect it to the node's Lua object (an unknown object is logged there and
    leaves the widget unconnected). A throwing constructor leaves nothing behind. */
template <typename Widget, typename... WidgetArgs>
std::unique_ptr<juce::Component> makeConnectedWidget (const GUIComponentArguments& arguments, WidgetArgs&... widgetArgs)
{
    auto widget = std::make_unique<Widget> (arguments.node, widgetArgs...);
    arguments.connector.connect (*widget, arguments.node);
    return widget;
}

// The creators by constructor shape, after the node.

/** (node, resources, connector, deleter): the containers, which build their children's widgets. */
template <typename Widget>
std::unique_ptr<juce::Component> createContainerWidget (const GUIComponentArguments& arguments)
{
    return makeConnectedWidget<Widget> (arguments, arguments.resources, arguments.connector, arguments.deleter);
}

/** (node, resources): the widgets that load images or fonts. */
template <typename Widget>
std::unique_ptr<juce::Component> createResourceWidget (const GUIComponentArguments& arguments)
{
    return makeConnectedWidget<Widget> (arguments, arguments.resources);
}

/** (node): the shapes. */
template <typename Widget>
std::unique_ptr<juce::Component> createNodeWidget (const GUIComponentArguments& arguments)
{
    return makeConnectedWidget<Widget> (arguments);
}
} // namespace tolvin
