#pragma once

#include "scripting/lua_callback_connector.h"

#include <juce_core/juce_core.h>

namespace tolvin
{
/** The native functions of app.vesk.settings.utilityFunctions that Lua cannot
    provide itself: chooseDirectory (title, folder, callback), a folder chooser
    that returns at once and later calls callback with the chosen folder's full
    path.

    A dialog that closes after its controller went, or after the Lua state it
    was opened from was replaced (a reload), calls nothing: the pending callback
    waits in that state's registry under a number never given twice, and the
    dialog holds only a weak reference to the controller and that number.
    Message thread only. Not copyable. */
class ScriptUtilityFunctions : public DataTree::Listener, public LuaRuntime::LuaCallbackSource
{
public:
    /** Connects to node's Lua object through connector and sets chooseDirectory
        on it (a plain function: no object comes first). */
    ScriptUtilityFunctions (const DataTree& node, LuaCallbackConnector& connector);
    ~ScriptUtilityFunctions() override;

    /** The title of a chooser that chooseDirectory was given none for. */
    static constexpr const char* defaultTitle = "Choose directory";

    /** Opens a folder chooser through FileDialogLauncher, titled title and
        opened in folder; a title or folder that is neither a string nor a
        number gives defaultTitle or the user's home folder. Once it closes
        with a choice, callback, when it is a Lua function, is called safely
        with the chosen folder's full path: a Lua error is logged on "lua" and
        goes no further. A cancelled dialog calls nothing. Nothing happens
        while the object is not connected to a Lua object. */
    void chooseDirectory (const lua::Object& title, const lua::Object& folder, const lua::Object& callback);

private:
    void dialogClosed (juce::int64 ticket, const juce::String& path);

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptUtilityFunctions)
    JUCE_DECLARE_NON_COPYABLE (ScriptUtilityFunctions)
};
} // namespace tolvin
