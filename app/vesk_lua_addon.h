#pragma once

#include "app/install_location_setting.h"
#include "app/log_submitter.h"
#include "app/network_status_controller.h"
#include "app/product_list_controller.h"
#include "app/script_utility_functions.h"
#include "app/self_update_controller.h"
#include "app/user_controller.h"
#include "app/vesk_services.h"
#include "foundation/data_tree.h"
#include "foundation/worker.h"
#include "net/http_context.h"
#include "net/oauth_interface.h"
#include "scripting/lua_addon.h"
#include "scripting/lua_callback_connector.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

namespace tolvin
{
/** The add-on that makes the scripted GUI a product manager. It owns the
    product manager's services (VeskServices) for as long as the main window's
    runtime lives, creates app.vesk in Lua before each project script runs
    and, after it ran, binds a native controller to each child of app.vesk that
    the script kept. A reload rebinds the controllers on the new nodes; the
    services keep their state. Members go in the reverse order of their
    declaration: the controllers, the connector, the services, the node.
    Message thread only. Not copyable. */
class VeskLuaAddon : public LuaAddon
{
public:
    /** The chunk name of the Lua text that creates app.vesk. */
    static constexpr const char* treeChunkName = "tolvin-vesk-connector";

    /** Makes the services over the context, the sign-in workflow and the pool,
        which must outlive the add-on (the temporary folder is the product's
        own), and registers the periodic tasks. */
    VeskLuaAddon (HttpContext& http, OauthInterface& oauth, Worker& pool, juce::File temporaryFolder);
    ~VeskLuaAddon() override;

    /** Makes the connector of the runtime and registers the default app object
        "vesk", created (an empty Info object) when the script removed it. */
    void addedToRuntime (LuaRuntime& runtime) override;
    /** Runs the Lua text that assigns app.vesk its tree of Info objects. */
    void beforeUserScriptRuns (const lua::StateView& state, const juce::MemoryBlock& script) override;
    /** Binds a new controller to each child of app.vesk that exists; a slot
        whose child is missing keeps its controller. */
    void afterUserScriptRuns (const lua::StateView& state, const DataTree& appTree) override;

    /** The Lua text run before each project script: app.vesk with its
        children user (status "loggedOut"), library, discover, settings (with
        utilityFunctions, installLocation and submitLogs), selfUpdate, misc
        (with websiteUrl and supportUrl) and backgroundApps. */
    static std::string makeTreeChunk (const std::string& websiteUrl, const std::string& supportUrl);

    /** The owned products as the library's last list gave them, read-only: the
        library's nodes carry no bundle identifier, so a caller that knows a
        product by it finds the product's id here. */
    const std::vector<LibraryProducts::Entry>& getLibraryEntries() noexcept
    {
        return services.library.getModel().entries;
    }

    VeskLuaAddon (const VeskLuaAddon&) = delete;
    VeskLuaAddon& operator= (const VeskLuaAddon&) = delete;

private:
    void registerTasks();

    DataTree vesk;
    VeskServices services;
    // Made by addedToRuntime and afterUserScriptRuns.
    std::optional<LuaCallbackConnectorImpl> connector;
    std::optional<NetworkStatusController> networkController;
    std::optional<UserController> userController;
    std::optional<ProductListController> libraryController;
    std::optional<ProductListController> discoverController;
    std::optional<InstallLocationSettingController> installLocationController;
    std::optional<SelfUpdateController> selfUpdateController;
    std::optional<ScriptUtilityFunctions> utilityFunctions;
    std::optional<LogSubmitter> logSubmitter;
};
} // namespace tolvin
