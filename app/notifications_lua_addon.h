#pragma once

#include "app/notification_presenter.h"
#include "foundation/unique_function.h"
#include "scripting/lua_addon.h"
#include "scripting/lua_callback_connector.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace tolvin
{
/** The add-on that gives scripts app.notifications with the function
    show (title, line1, line2), a desktop notification with the program's
    image; a click on one calls the activation callback. The add-on and its
    presenter live as long as the runtime. Message thread only. Not copyable. */
class NotificationsLuaAddon : public LuaAddon, public LuaRuntime::LuaCallbackSource
{
public:
    /** The chunk name of the Lua text that creates app.notifications. */
    static constexpr const char* chunkName = "tolvin-vesk-connector";

    /** The presenter shows under the program name and the bundle identifier's
        application id; the image path is empty when the image could not be
        prepared, and notifications then show none. */
    NotificationsLuaAddon (UniqueFunction<void()> onActivated, const juce::String& programName,
                           const juce::String& bundleIdentifier, juce::String imagePath);
    ~NotificationsLuaAddon() override;

    /** Makes the connector of the runtime and registers the default app object
        "notifications", created (an empty Info object) when the script removed it. */
    void addedToRuntime (LuaRuntime& runtime) override;
    /** Assigns app.notifications an empty Info object. */
    void beforeUserScriptRuns (const lua::StateView& state, const juce::MemoryBlock& script) override;
    /** Connects to the node of app.notifications and sets its show function. */
    void afterUserScriptRuns (const lua::StateView& state, const DataTree& appTree) override;

    /** What show does: title as the bold line, line1 and line2 below it. A
        value that is neither a string nor a number counts as an empty text. */
    void show (const lua::Object& title, const lua::Object& line1, const lua::Object& line2);

private:
    std::optional<LuaCallbackConnectorImpl> connector;
    NotificationPresenter presenter;
    const juce::String imagePath;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NotificationsLuaAddon)
    JUCE_DECLARE_NON_COPYABLE (NotificationsLuaAddon)
};
} // namespace tolvin
