/*
 * Ties the script's app.vesk tree to the native services across each script load. The constructor
 * queues the periodic tasks, addedToRuntime makes the connector, beforeUserScriptRuns builds the
 * tree in Lua, and afterUserScriptRuns looks up the nodes the script left and puts controllers on
 * them. The connector must exist before that last step, which dereferences it. The tasks sit in
 * the services' scheduler, not in the controllers, so they carry on across reloads.
 */
#include "app/vesk_lua_addon.h"

#include "foundation/identifiers.h"
#include "foundation/vesk_identifiers.h"
#include "net/web_settings.h"
#include "scripting/child_object.h"
#include "scripting/default_app_object.h"

#include <cstdio>

namespace tolvin
{
namespace
{
    /** Periods of the product manager's tasks, in seconds. */
    constexpr double selfUpdateIntervalSeconds = 30.0;
    constexpr double libraryIntervalSeconds = 30.0;
    constexpr double discoverIntervalSeconds = 300.0;

    /** The text as a double-quoted Lua string literal that reads back byte for byte. */
    std::string luaStringLiteral (const std::string& text)
    {
        std::string literal = "\"";
        for (const char ch : text)
        {
            // Where char is signed, bytes from 0x80 up are negative and would pass the
            // control-character test below; as unsigned they fall through and UTF-8 text is copied
            // unchanged.
            const auto byte = static_cast<unsigned char> (ch);
            if (ch == '"' || ch == '\\')
                (literal += '\\') += ch;
            else if (byte < 0x20 || byte == 0x7f)
            {
                // Room for the backslash, three digits and the terminating zero; the bytes that
                // get here are at most 127.
                char escaped[5];
                // Lua reads up to three decimal digits after a backslash, so the code is padded to
                // three. A newline followed by "7" becomes \0107, read as byte 10 and then "7";
                // unpadded it would be \107, which is the letter "k".
                std::snprintf (escaped, sizeof (escaped), "\\%03u", byte);
                literal += escaped;
            }
            else
                literal += ch;
        }
        return literal + "\"";
    }

} // namespace

VeskLuaAddon::VeskLuaAddon (HttpContext& http, OauthInterface& oauth, Worker& pool, juce::File productTemporaryFolder)
    : services (http, oauth, pool, std::move (productTemporaryFolder))
{
    // The services are complete by now, their scheduler included. Registering only stores the
    // tasks; with a due time of 0 they run in the first scheduler pass that admits them.
    registerTasks();
}

VeskLuaAddon::~VeskLuaAddon() = default;

void VeskLuaAddon::registerTasks()
{
    VeskScheduler::Task selfUpdate;
    selfUpdate.action = [this]
    {
        // The controller exists only after a script has run with a selfUpdate node, while the
        // scheduler may tick earlier. The optional is tested at each run, so the task also picks
        // up the controller of a later reload.
        if (selfUpdateController)
            selfUpdateController->checkForUpdate();
    };
    selfUpdate.intervalSeconds = selfUpdateIntervalSeconds;
    services.scheduler.alwaysTasks.push_back (std::move (selfUpdate));

    // The tasks keep a reference to the list itself. That holds because VeskServices declares both
    // lists before the scheduler, so the tasks are destroyed first.
    const auto addListTask = [this] (ProductsBroadcaster& source, double intervalSeconds)
    {
        VeskScheduler::Task task;
        task.action = [&source] { source.requestProductsList(); };
        // The scheduler calls this before it runs any signed-in task, so the request that follows
        // a sign-in is already made for the new user.
        task.onSignIn = [&source] (const juce::Uuid& userId) { source.setCurrentUserId (userId); };
        task.intervalSeconds = intervalSeconds;
        services.scheduler.addTask (std::move (task));
    };
    addListTask (services.library, libraryIntervalSeconds);
    addListTask (services.discover, discoverIntervalSeconds);
}

void VeskLuaAddon::addedToRuntime (LuaRuntime& runtime)
{
    connector.reset();
    connector.emplace (runtime);
    // The tree chunk assigns app.vesk before every script; this object only
    // stands in when the script removed it.
    runtime.addDefaultAppObject ({ veskIds::vesk, "require('tolvin.object').new ('Info', {})", true, false });
}

void VeskLuaAddon::beforeUserScriptRuns (const lua::StateView& state, const juce::MemoryBlock&)
{
    const auto settings = getWebSettings();
    // The temporary string returned by makeTreeChunk lives until the end of this full expression,
    // so the pointer stays valid while the snippet runs.
    LuaRuntime::runLuaSnippet (state, treeChunkName, makeTreeChunk (settings.websiteUrl, settings.supportUrl).c_str());
}

// The lookups come after the script because it may have removed or replaced parts of the tree;
// each controller gets the node that is there now. Nodes below settings are looked up only when
// settings itself exists.
void VeskLuaAddon::afterUserScriptRuns (const lua::StateView&, const DataTree& appTree)
{
    vesk = childObjectNamed (appTree, veskIds::vesk);
    if (vesk.isValid())
    {
        // The old controller is destroyed before its successor is constructed, so the two are
        // never attached to the service at the same time. The other slots follow the same pattern.
        networkController.reset();
        networkController.emplace (services.networkStatus, vesk);
    }

    if (const auto node = childObjectNamed (vesk, veskIds::user); node.isValid())
    {
        userController.reset();
        userController.emplace (services.loginService, *connector, node);
    }
    if (const auto node = childObjectNamed (vesk, veskIds::library); node.isValid())
    {
        libraryController.reset();
        libraryController.emplace (services.images, *connector, services.library, node);
    }
    if (const auto node = childObjectNamed (vesk, veskIds::discover); node.isValid())
    {
        discoverController.reset();
        discoverController.emplace (services.images, *connector, services.discover, node);
    }
    if (const auto settings = childObjectNamed (vesk, veskIds::settings); settings.isValid())
    {
        if (const auto node = childObjectNamed (settings, veskIds::utilityFunctions); node.isValid())
        {
            utilityFunctions.reset();
            utilityFunctions.emplace (node, *connector);
        }
        if (const auto node = childObjectNamed (settings, veskIds::installLocation); node.isValid())
        {
            installLocationController.reset();
            // The setting reaches the default content folder only through these two functions, one
            // to read it and one to change it. They capture nothing, so they do not depend on the
            // add-on's lifetime.
            installLocationController.emplace (
                node, [] { return getDefaultContentFolder(); },
                [] (const juce::File& folder, bool findExisting)
                { return setDefaultContentFolder (folder, findExisting); });
        }
        if (const auto node = childObjectNamed (settings, veskIds::submitLogs); node.isValid())
        {
            logSubmitter.reset();
            logSubmitter.emplace (services.http, services.loginService, *connector, node, services.pool);
        }
    }
    if (const auto node = childObjectNamed (vesk, veskIds::selfUpdate); node.isValid())
    {
        selfUpdateController.reset();
        // The options are read anew at each binding, so a reload uses the values of that moment.
        selfUpdateController.emplace (services.http, services.downloader, *connector, node, services.temporaryFolder,
                                      readSelfUpdateOptions());
    }

    // Every successful change of the default content folder refreshes the library.
    if (installLocationController)
        installLocationController->onChanged = [this] { services.library.requestProductsList(); };
}

// Both URLs pass through luaStringLiteral, so a quote or backslash in one stays inside its Lua
// string instead of ending it and breaking the chunk. The rest of the text is fixed.
std::string VeskLuaAddon::makeTreeChunk (const std::string& websiteUrl, const std::string& supportUrl)
{
    return R"(local app = require ("tolvin.app")
local object = require ("tolvin.object")

local function Info (t)
    return object.new ("Info", t)
end

app.vesk = Info {
    user = Info { status = "loggedOut" },
    library = Info {},
    discover = Info {},
    settings = Info {
        utilityFunctions = Info {},
        installLocation = Info {},
        submitLogs = Info {},
    },
    selfUpdate = Info {},
    misc = Info { websiteUrl = )"
           + luaStringLiteral (websiteUrl) + ", supportUrl = " + luaStringLiteral (supportUrl) + R"( },
    backgroundApps = Info {},
}
)";
}
} // namespace tolvin
