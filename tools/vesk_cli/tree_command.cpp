#include "tools/vesk_cli/tree_command.h"

#include "app/vesk_lua_addon.h"
#include "foundation/identifiers.h"
#include "foundation/resource_finder.h"
#include "foundation/value_helpers.h"
#include "foundation/vesk_identifiers.h"
#include "scripting/child_object.h"
#include "scripting/lua_runtime.h"
#include "tools/vesk_cli/message_loop.h"
#include "tools/vesk_cli/standard_error_log.h"
#include "tools/vesk_cli/subcommand.h"
#include "tools/vesk_cli/vesk_session.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>

namespace tolvin::vesk_cli
{
namespace
{
    /** The longest waits: for the silent sign-in, for a list's refresh, for
        the first self-update check and for the pictures. A job is followed to
        its end. */
    constexpr auto signInLimit = std::chrono::seconds (20);
    constexpr auto refreshLimit = std::chrono::seconds (60);
    constexpr auto selfUpdateLimit = std::chrono::seconds (10);
    constexpr auto picturesLimit = std::chrono::seconds (10);
    constexpr int indentPerLevel = 2;
    constexpr const char* luaChunkName = "tolvin-vesk-cli";

    juce::String textOf (const DataTree& node, const juce::Identifier& name)
    {
        return node.getProperty (name).toString();
    }

    /** Runs a line of Lua in the project's state, as a script's handler would; whether it ran. */
    bool runLua (LuaRuntime& runtime, const juce::String& code)
    {
        return LuaRuntime::runLuaSnippet (runtime.getState(), luaChunkName, code.toRawUTF8());
    }

    /** Calls app.vesk.LIST.refreshNow from Lua and waits until the list node's
        "refreshing" goes false: a refresh the scheduler started meanwhile may
        end it first, with the same list. Whether it ended; says why not on
        standard error. */
    bool refreshFromLua (LuaRuntime& runtime, const DataTree& vesk, const juce::Identifier& listName)
    {
        const auto list = childObjectNamed (vesk, listName);
        if (runLua (runtime, "require ('tolvin.app').vesk." + listName.toString() + ".refreshNow ()")
            && runMessagesFor (refreshLimit,
                               [&] { return ! static_cast<bool> (list.getProperty (veskIds::refreshing)); }))
            return true;
        std::cerr << "tolvin-vesk-cli: the " << listName.toString() << " did not refresh\n";
        return false;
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

    /** The library's node of the owned product with that bundle identifier, or a null tree. */
    DataTree findOwnedProduct (VeskLuaAddon& addon, const DataTree& library, std::string_view bundleId)
    {
        const auto& entries = addon.getLibraryEntries();
        const auto entry = std::find_if (entries.begin(), entries.end(),
                                         [&] (const auto& candidate)
                                         { return candidate.owned.product.bundleId.toStdString() == bundleId; });
        return entry != entries.end()
                   ? library.getChildWithProperty (veskIds::productId, entry->owned.product.id.toString())
                   : DataTree();
    }

    /** Calls the product's productAction from Lua and prints its job's texts at every change until it ended. */
    int followProductAction (LuaRuntime& runtime, VeskLuaAddon& addon, const DataTree& library,
                             std::string_view bundleId)
    {
        const auto node = findOwnedProduct (addon, library, bundleId);
        if (! node.isValid())
        {
            std::cerr << "tolvin-vesk-cli: no owned product " << bundleId << "\n";
            return failure;
        }
        // The runtime gives a product node added by native code the key of its place, counted from 1;
        // a Lua error is logged.
        if (! runLua (runtime, "require ('tolvin.app').vesk.library[" + juce::String (library.indexOf (node) + 1)
                                   + "]:productAction ()"))
            return failure;

        juce::String lastLine;
        const auto jobEnded = [&]
        {
            const auto line = "installStatus = \"" + textOf (node, veskIds::installStatus) + "\"  installDetail = \""
                              + textOf (node, veskIds::installDetail) + "\"";
            if (line != lastLine)
                std::cout << (lastLine = line) << std::endl;
            const auto status = textOf (node, veskIds::installStatus);
            return status != veskIds::installPending.toString() && status != veskIds::installing.toString();
        };
        runMessagesUntil (jobEnded);
        if (textOf (node, veskIds::productStatus) == veskIds::upToDate.toString())
        {
            std::cout << "productDetail = \"" << textOf (node, veskIds::productDetail) << "\"" << std::endl;
            return success;
        }
        std::cerr << "tolvin-vesk-cli: " << textOf (node, veskIds::errorCode) << "\n";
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

    sendWarningsToStandardError();
    const juce::ScopedJuceInitialiser_GUI juce;
    // The add-on makes the product manager's services over this run, as over
    // the application's; the runtime that owns the add-on goes first.
    VeskServices::OwnRun run { poolThreads };
    auto addon = std::make_unique<VeskLuaAddon> (run.http, run.oauth, run.pool, productTemporaryFolder());
    auto& veskAddon = *addon;
    LuaRuntime::Addons addons;
    addons.push_back (std::move (addon));
    ResourceFinder modules { {}, true };
    LuaRuntime runtime (modules, productInfo(), std::move (addons));
    const auto vesk = childObjectNamed (runtime.loadScript ({}, "main"), veskIds::vesk);

    // The user controller signs in silently as it is made; the lists need its bearer token.
    const auto user = childObjectNamed (vesk, veskIds::user);
    runMessagesFor (signInLimit,
                    [&]
                    {
                        return textOf (user, veskIds::status) == veskIds::loggedIn.toString()
                               || textOf (user, veskIds::errorCode).isNotEmpty();
                    });

    const auto library = childObjectNamed (vesk, veskIds::library);
    if (! refreshFromLua (runtime, vesk, veskIds::library))
        return failure;
    if (! arguments.empty())
        return followProductAction (runtime, veskAddon, library, arguments[2]);

    const auto offers = childObjectNamed (vesk, veskIds::discover);
    if (! refreshFromLua (runtime, vesk, veskIds::discover))
        return failure;
    // The scheduler checks for a new version once the service is reachable.
    const auto selfUpdate = childObjectNamed (vesk, veskIds::selfUpdate);
    runMessagesFor (selfUpdateLimit, [&] { return textOf (selfUpdate, veskIds::installStatus).isNotEmpty(); });
    runMessagesFor (picturesLimit, [&] { return everyPictureArrived (library) && everyPictureArrived (offers); });
    printNode (vesk, "vesk", 0);
    std::cout << std::flush;
    return textOf (library, veskIds::errorCode).isEmpty() ? success : failure;
}
} // namespace tolvin::vesk_cli
