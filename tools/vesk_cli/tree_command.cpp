#include "tools/vesk_cli/tree_command.h"

#include "app/discover_products.h"
#include "app/install_location_setting.h"
#include "app/product_list_controller.h"
#include "app/script_utility_functions.h"
#include "app/user_controller.h"
#include "app/vesk_images_downloader.h"
#include "foundation/identifiers.h"
#include "foundation/known_folders.h"
#include "foundation/resource_finder.h"
#include "foundation/value_helpers.h"
#include "foundation/vesk_identifiers.h"
#include "net/login_service.h"
#include "scripting/call_lua_safely.h"
#include "scripting/lua_addon.h"
#include "scripting/lua_callback_connector.h"
#include "tools/vesk_cli/signed_in_library.h"
#include "tools/vesk_cli/subcommand.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>

namespace tolvin::vesk_cli
{
namespace
{
    /** The app.vesk objects whose controllers exist, made before the (empty) project script runs. */
    constexpr const char* treeChunk = R"(
        local object = require ("tolvin.object")
        local function Info (t) return object.new ("Info", t) end
        app.vesk = Info {
            user = Info { status = "loggedOut" },
            library = Info {},
            discover = Info {},
            settings = Info { utilityFunctions = Info {}, installLocation = Info {} },
        }
    )";

    /** The longest wait for the sign-in and for the pictures; the lists wait for their answer. */
    constexpr auto signInLimit = std::chrono::seconds (20);
    constexpr auto picturesLimit = std::chrono::seconds (10);
    constexpr int indentPerLevel = 2;

    DataTree childNamed (const DataTree& node, const char* name)
    {
        return node.isValid() ? node.getChildWithProperty (ids::objectName, juce::String (name)) : DataTree();
    }

    /** Runs the message loop until the condition holds or the time is up; whether it held. */
    template <typename Condition>
    bool runMessagesFor (std::chrono::milliseconds limit, Condition condition)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (! condition() && std::chrono::steady_clock::now() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        return condition();
    }

    /** The controllers of app.vesk, bound after each load as the product manager's add-on binds them. */
    class TreeControllers : public LuaRuntime::Addon
    {
    public:
        TreeControllers (SignedInLibrary& signedInToUse, DiscoverProducts& discoverToUse, LoginService& loginToUse,
                         VeskImagesDownloader& imagesToUse)
            : signedIn (signedInToUse), discover (discoverToUse), login (loginToUse), images (imagesToUse)
        {
        }

        void addedToRuntime (LuaRuntime& runtime) override
        {
            connector.emplace (runtime);
            runtime.addDefaultAppObject ({ veskIds::vesk, {}, false, false });
        }

        void beforeUserScriptRuns (const lua::StateView& state, const juce::MemoryBlock&) override
        {
            LuaRuntime::runLuaSnippet (state, "tolvin-vesk-connector", treeChunk);
        }

        void afterUserScriptRuns (const lua::StateView&, const DataTree& app) override
        {
            vesk = childNamed (app, "vesk");
            const auto settings = childNamed (vesk, "settings");
            user = std::make_unique<UserController> (login, *connector, childNamed (vesk, "user"));
            library = std::make_unique<ProductListController> (images, *connector, signedIn.library,
                                                               childNamed (vesk, "library"));
            discoverList =
                std::make_unique<ProductListController> (images, *connector, discover, childNamed (vesk, "discover"));
            utilities =
                std::make_unique<ScriptUtilityFunctions> (childNamed (settings, "utilityFunctions"), *connector);
            installLocation = std::make_unique<InstallLocationSettingController> (
                childNamed (settings, "installLocation"), &getDefaultContentFolder, &setDefaultContentFolder);
            installLocation->onChanged = [this] { signedIn.library.requestProductsList(); };
        }

        DataTree vesk;

    private:
        SignedInLibrary& signedIn;
        DiscoverProducts& discover;
        LoginService& login;
        VeskImagesDownloader& images;
        std::optional<LuaCallbackConnectorImpl> connector;
        std::unique_ptr<UserController> user;
        std::unique_ptr<ProductListController> library;
        std::unique_ptr<ProductListController> discoverList;
        std::unique_ptr<ScriptUtilityFunctions> utilities;
        std::unique_ptr<InstallLocationSettingController> installLocation;
    };

    /** Counts the refreshes of a source that ended, either way. */
    struct RefreshCounter : ProductsBroadcaster::Listener
    {
        void productsRefreshFinished (std::error_code) override { ++ended; }
        void productsChanged (const std::vector<ProductEntry>&) override { ++ended; }
        int ended = 0;
    };

    /** Asks the list for a refresh from Lua and waits for its end. */
    void refreshFromLua (LuaRuntime& runtime, const DataTree& list, ProductsBroadcaster& source)
    {
        RefreshCounter counter;
        source.addListener (&counter);
        if (const auto* entry = runtime.findCallbackObject (list.getProperty (ids::objectId)))
            callLuaSafely (
                LuaRuntime::LuaCallbackSource::getCallback (*entry, veskIds::refreshNow.toString().toRawUTF8()),
                entry->object);
        runMessagesUntil ([&] { return counter.ended > 0; });
        source.removeListener (&counter);
    }

    void printNode (const DataTree& node, const juce::String& name, int depth)
    {
        const std::string indent (static_cast<std::size_t> (depth * indentPerLevel), ' ');
        std::cout << indent << name << "\n";
        for (int i = 0; i < node.getNumProperties(); ++i)
        {
            const auto property = node.getPropertyName (i);
            if (property != ids::objectName && property != ids::objectId)
                std::cout << indent << "  " << property.toString() << " = " << valueToText (node.getProperty (property))
                          << "\n";
        }
        for (int i = 0; i < node.getNumChildren(); ++i)
        {
            const auto child = node.getChild (i);
            const auto childName = child.getProperty (ids::objectName).toString();
            printNode (child, childName.isNotEmpty() ? childName : "[" + juce::String (i + 1) + "]", depth + 1);
        }
    }

    bool everyPictureArrived (const DataTree& list)
    {
        for (int i = 0; i < list.getNumChildren(); ++i)
            if (! list.getChild (i).hasProperty (ids::image))
                return false;
        return true;
    }

    /** Calls the product's productAction from Lua and prints its job's texts at every change until it ended. */
    int followProductAction (LuaRuntime& runtime, SignedInLibrary& signedIn, const DataTree& list,
                             std::string_view bundleId)
    {
        const auto& entries = signedIn.library.getModel().entries;
        const auto entry = std::find_if (entries.begin(), entries.end(),
                                         [&] (const auto& candidate)
                                         { return candidate.owned.product.bundleId.toStdString() == bundleId; });
        const auto node = entry != entries.end()
                              ? list.getChildWithProperty (veskIds::productId, entry->owned.product.id.toString())
                              : DataTree();
        const auto* object = node.isValid() ? runtime.findCallbackObject (node.getProperty (ids::objectId)) : nullptr;
        if (object == nullptr)
        {
            std::cerr << "tolvin-vesk-cli: no owned product " << bundleId << "\n";
            return failure;
        }

        callLuaSafely (
            LuaRuntime::LuaCallbackSource::getCallback (*object, veskIds::productAction.toString().toRawUTF8()),
            object->object);
        const auto text = [&] (const juce::Identifier& name) { return node.getProperty (name).toString(); };
        juce::String lastLine;
        const auto jobEnded = [&]
        {
            const auto line = "installStatus = \"" + text (veskIds::installStatus) + "\"  installDetail = \""
                              + text (veskIds::installDetail) + "\"";
            if (line != lastLine)
                std::cout << (lastLine = line) << std::endl;
            const auto status = text (veskIds::installStatus);
            return status != veskIds::installPending.toString() && status != veskIds::installing.toString();
        };
        runMessagesUntil (jobEnded);
        if (text (veskIds::productStatus) == veskIds::upToDate.toString())
        {
            std::cout << "productDetail = \"" << text (veskIds::productDetail) << "\"" << std::endl;
            return success;
        }
        std::cerr << "tolvin-vesk-cli: " << text (veskIds::errorCode) << "\n";
        return failure;
    }
} // namespace

int printVeskTree (std::span<const std::string_view> arguments)
{
    if (! arguments.empty() && (arguments[0] != "--call" || arguments[1] != "productAction"))
    {
        std::cerr << "usage:\n  tolvin-vesk-cli tree [--call productAction BUNDLE]\n";
        return wrongArguments;
    }

    SignedInLibrary signedIn;
    DiscoverProducts discover { signedIn.pool, signedIn.session.http(), signedIn.apiBase, signedIn.library };
    LoginService login { signedIn.session.http(), signedIn.session.oauth() };
    const ProjectInfo product { "main.lua", "Tolvin Vesk", "Tolvin", "app.tolvin.TolvinVesk", "1.4.0.0" };
    VeskImagesDownloader images { signedIn.downloader, getTemporaryDirectory().getChildFile (product.name) };
    ResourceFinder modules { {}, true };
    LuaRuntime::Addons addons;
    auto* controllers = new TreeControllers (signedIn, discover, login, images);
    addons.emplace_back (controllers);
    LuaRuntime runtime (modules, product, std::move (addons));
    runtime.loadScript ({}, "main");

    // The user controller signs in silently as it is made; the lists need its bearer token.
    const auto user = childNamed (controllers->vesk, "user");
    runMessagesFor (signInLimit,
                    [&]
                    {
                        return user.getProperty (veskIds::status).toString() == veskIds::loggedIn.toString()
                               || user.getProperty (veskIds::errorCode).toString().isNotEmpty();
                    });

    const auto library = childNamed (controllers->vesk, "library");
    refreshFromLua (runtime, library, signedIn.library);
    if (arguments.empty())
    {
        const auto offers = childNamed (controllers->vesk, "discover");
        refreshFromLua (runtime, offers, discover);
        runMessagesFor (picturesLimit, [&] { return everyPictureArrived (library) && everyPictureArrived (offers); });
        printNode (controllers->vesk, "vesk", 0);
        std::cout << std::flush;
        return library.getProperty (veskIds::errorCode).toString().isEmpty() ? success : failure;
    }
    return followProductAction (runtime, signedIn, library, arguments[2]);
}
} // namespace tolvin::vesk_cli
