/*
 * Runs one self-update check against a small Lua tree instead of the whole program. The script
 * makes the node, SelfUpdateController reports on it, and StatusPrinter prints each report while
 * the message loop runs. The order matters: the add-on goes into the runtime before the script is
 * loaded, and the node must exist before the controller that is bound to it. With "--install" an
 * offer is accepted through Lua, so the request takes the path a script's own call takes, and the
 * loop then runs until the installation ends.
 */
#include "tools/vesk_cli/self_update_command.h"

#include "app/self_update_controller.h"
#include "foundation/identifiers.h"
#include "foundation/resource_finder.h"
#include "foundation/vesk_identifiers.h"
#include "scripting/child_object.h"
#include "scripting/lua_addon.h"
#include "scripting/lua_callback_connector.h"
#include "scripting/lua_runtime.h"
#include "scripting/lua_snippet.h"
#include "tools/vesk_cli/message_loop.h"
#include "tools/vesk_cli/standard_error_log.h"
#include "tools/vesk_cli/subcommand.h"
#include "tools/vesk_cli/vesk_session.h"

#include <iostream>
#include <memory>
#include <string>

namespace tolvin::vesk_cli
{
namespace
{
    constexpr std::string_view installWord = "--install";
    // Compared with the last printed detail to choose the exit code, so it must match that text
    // exactly, full stop included.
    const juce::String errorDuringInstallation = "Error during installation.";

    /** The script's tree: the node the controller binds, in a state no check
        leaves, so that the first status shows as a change. */
    constexpr const char* treeScript = R"(
        local app = require "tolvin.app"
        local object = require "tolvin.object"
        app.vesk = object.new ("Info", { selfUpdate = object.new ("Info", { installStatus = "checking", installDetail = "checking" }) })
    )";

    /** Has the runtime mirror app.vesk, as the product manager's add-on does. */
    struct VeskObject : LuaAddon
    {
        void addedToRuntime (LuaRuntime& runtime) override
        {
            runtime.addDefaultAppObject ({ "vesk", "require('tolvin.app').Info {}", true, false });
        }
    };

    /** Prints each status the node is given and notes the last one. */
    struct StatusPrinter : DataTree::Listener
    {
        void propertyChanged (DataTree& tree, const juce::Identifier& property) override
        {
            // The detail is written after the status, so the pair is whole then.
            if (property != veskIds::installDetail)
                return;
            status = tree.getProperty (veskIds::installStatus).toString();
            detail = tree.getProperty (veskIds::installDetail).toString();
            std::cout << status << ": " << detail << std::endl;
            ++changes;
        }

        juce::String status;
        juce::String detail;
        // Grows only once a status and its detail have both been read, so a count above 0 means a
        // whole pair is there.
        int changes = 0;
    };
} // namespace

int checkSelfUpdate (std::span<const std::string_view> arguments)
{
    bool install = false;
    juce::String commandLine;
    for (const auto word : arguments)
    {
        // Example: "--install --self-update-version 1.5" sets install and leaves
        // "--self-update-version 1.5 " as the command line. The length is passed along because a
        // string_view need not end in a null character.
        if (word == installWord)
            install = true;
        else
            commandLine << juce::String::fromUTF8 (word.data(), static_cast<int> (word.size())) << " ";
    }

    sendWarningsToStandardError();
    // The installer is downloaded into the product's folder in the system's temporary folder (TMPDIR).
    VeskSession session (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (productInfo().name));
    auto& services = session.services;

    ResourceFinder modules ({}, true);
    LuaRuntime::Addons addons;
    addons.push_back (std::make_unique<VeskObject>());
    LuaRuntime runtime (modules, productInfo(), std::move (addons));
    const std::string script (treeScript);
    const auto root = runtime.loadScript (juce::MemoryBlock (script.data(), script.size()), "tolvin-vesk-cli");
    auto node = childObjectNamed (childObjectNamed (root, veskIds::vesk), veskIds::selfUpdate);
    if (! node.isValid())
    {
        std::cerr << "tolvin-vesk-cli: the self-update node was not made\n";
        return failure;
    }

    StatusPrinter printer;
    // Listening starts before the controller is made, so that no status it writes is missed.
    node.addListener (&printer);
    LuaCallbackConnectorImpl connector (runtime);
    SelfUpdateController controller (services.http, services.downloader, connector, node, services.temporaryFolder,
                                     readSelfUpdateOptions (commandLine));

    controller.checkForUpdate();
    runMessagesUntil ([&] { return printer.changes > 0; });
    // Without "--install", or when the first status is no offer, the run ends here with exit code
    // 0, whatever that status was.
    if (! install || printer.status != veskIds::updateAvailable.toString())
    {
        // The node is declared before the printer and outlives it, so it has to give up the
        // printer's address before the function returns.
        node.removeListener (&printer);
        return success;
    }

    LuaRuntime::runLuaSnippet (runtime.getState(), "tolvin-vesk-cli",
                               "require ('tolvin.app').vesk.selfUpdate.performVeskUpdate ()");
    // An installer run that returns also ends in installFailed, so the status alone cannot tell
    // the results apart. The printer takes status and detail together, so the detail tested below
    // belongs to this status: "Error during installation." gives 0, another text gives 1.
    runMessagesUntil ([&] { return printer.status == veskIds::installFailed.toString(); });
    node.removeListener (&printer);
    return printer.detail == errorDuringInstallation ? success : failure;
}
} // namespace tolvin::vesk_cli
