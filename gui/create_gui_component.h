#pragma once

#include "foundation/data_tree.h"
#include "foundation/project_resources.h"
#include "gui/async_deleter.h"
#include "scripting/lua_callback_connector.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tolvin
{
/** The widget for a node, by the node's type (compared exactly), connected to
    the node's Lua object; the caller owns it. An unknown type (a null node's
    is empty) is logged as a warning on "lua" and gives an empty pointer.
    Containers pass the same resources, connector and deleter on to their
    children's widgets. Message thread only. */
std::unique_ptr<juce::Component> createGUIComponent (const DataTree& node, ProjectResources& resources,
                                                     LuaCallbackConnector& connector,
                                                     AsyncDeleter<juce::Component>& deleter);
} // namespace tolvin
