#include "app/tolvin_vesk_app.h"

#include "app/notifications_lua_addon.h"
#include "app/preferences.h"
#include "app/start_up_steps.h"
#include "app/url_scheme.h"
#include "app/vesk_lua_addon.h"
#include "app/window_raise.h"
#include "engine/main_config.h"
#include "foundation/build_info.h"
#include "foundation/crash_handler.h"
#include "foundation/directory_resource_container.h"
#include "foundation/known_folders.h"
#include "foundation/logging.h"
#include "foundation/resource_finder.h"
#include "foundation/startup_containers.h"

#include <algorithm>
#include <exception>
#include <iostream>

namespace tolvin
{
namespace
{
    constexpr const char* applicationName = "Tolvin Vesk";
    constexpr const char* urlScheme = "app.tolvin";
    constexpr const char* logFileName = "log.log";
    constexpr const char* verboseFlag = "--verbose";
    constexpr const char* registerAndQuitFlag = "--register-and-quit";
    constexpr const char* onlineContainerName = "online";
    constexpr const char* preferencesMark = "installed_dummy";
    constexpr int smallestWorkerPool = 8;
    constexpr int bringToFrontDelayMs = 200;
    constexpr int startUpFailedStatus = 1;

    /** The containers of the program's resources as the product's preferences place them. */
    ResourceContainerList appContainers (const ProductPreferences& preferences)
    {
        return createAppResourceContainers (preferences.getContentDirectory(), preferences.getUserDirectory());
    }
} // namespace

TolvinVeskApp::TolvinVeskApp (std::unique_ptr<SingleInstance> instance, juce::String config)
    : configName (std::move (config)), singleInstance (std::move (instance)),
      workerPool (std::max (smallestWorkerPool, juce::SystemStats::getNumCpus())), http (build::userAgent),
      credentials (platformCredentialStore()), oauth (http, *credentials, OauthWorkflow::getDefaultPendingFile())
{
}

// A quit that did not come through systemRequestedQuit (an interrupt, a failed
// start-up) has not stopped the HTTP thread, whose context joins it.
TolvinVeskApp::~TolvinVeskApp()
{
    stopSource.request_stop();
}

const juce::String TolvinVeskApp::getApplicationName()
{
    return applicationName;
}

const juce::String TolvinVeskApp::getApplicationVersion()
{
    return build::version;
}

// One instance per user is SingleInstance's work, done in main() before JUCE
// starts. Answering false would make JUCE take a lock of its own (a file in
// the real home) and, when that is held, hand the command line over through
// its Linux broadcast, which is empty, and end the start without a word: a
// start while the previous instance closes, which SingleInstance lets through
// to wait at the process lock, would then end silently.
bool TolvinVeskApp::moreThanOneInstanceAllowed()
{
    return true;
}

void TolvinVeskApp::initialise (const juce::String& commandLine)
{
    try
    {
        startUp (commandLine);
    }
    catch (const std::exception& failure)
    {
        std::cerr << applicationName << ": " << failure.what() << std::endl;
        setApplicationReturnValue (startUpFailedStatus);
        quitAtOnce();
    }
}

void TolvinVeskApp::startUp (const juce::String& commandLine)
{
    const auto tokens = splitStartUpCommandLine (commandLine);

    const bool verbose = tokens.contains (verboseFlag);
    logSinks = initialiseLogging (childOfFolder (getLogDirectory (applicationId), logFileName),
                                  verbose ? logTrace : logDebug, verbose, {});
    logFlushTimer.emplace();

    const auto config = loadMainConfig (configName);
    const auto& info = config.info;
    logStartBanner (applicationId, info.version, build::commitId, build::timestamp);
    if (commandLine.isNotEmpty())
        log (LoggerId::general, logInfo, "Args: {}", loggableCommandLine (commandLine));
    installCrashHandler (getLogDirectory (applicationId), applicationId, info.version, build::commitId,
                         build::timestamp);

    registerUrlScheme (urlScheme, applicationName);
    if (tokens.contains (registerAndQuitFlag))
    {
        quitAtOnce();
        return;
    }

    processLock.reset();
    processLock.emplace (processLockLimit());
    http.start (stopSource.get_token());

    ProductPreferences preferences (preferencesNameFor (info.name), info.companyName, info.bundleIdentifier);
    ProductPreferences::Modifier marker (preferences);
    marker.common[preferencesMark] = true;
    marker.user[preferencesMark] = true;
    marker.commit();

    // The product's own folder in the user's temporary folder, private to the
    // user: the add-ons keep downloads and pictures there.
    const auto temporaryFolder = childOfFolder (getTemporaryDirectory(), info.name);
    if (const auto prepared = prepareInstanceFolder (temporaryFolder); prepared.failed())
        logError ("Start-up: the product's temporary folder: {}", prepared.getErrorMessage());

    auto containers = appContainers (preferences);
    containers.push_back (std::make_unique<DirectoryResourceContainer> (temporaryFolder, onlineContainerName));
    const auto imagePath = prepareNotificationImage (ResourceFinder (appContainers (preferences)), temporaryFolder);

    LuaRuntime::Addons addons;
    addons.push_back (std::make_unique<VeskLuaAddon> (http, oauth, workerPool, temporaryFolder));
    addons.push_back (std::make_unique<NotificationsLuaAddon> ([this] { bringToFront(); }, info.name,
                                                               info.bundleIdentifier, imagePath));

    anotherInstanceStarted (commandLine);

    mainWindow.reset();
    mainWindow.emplace (config, workerPool, std::move (containers), std::move (addons));

    if (singleInstance != nullptr)
        singleInstance->startReceiving ([this] (const juce::String& handedOver)
                                        { anotherInstanceStarted (handedOver); });
}

// A later start from now on becomes the next first instance instead of
// handing its command line to one that will not read it.
void TolvinVeskApp::quitAtOnce()
{
    singleInstance.reset();
    quit();
}

void TolvinVeskApp::shutdown()
{
    getGeneralLogger().info ("Tolvin Vesk shutting down.");
    // Going, the timer flushes every logger a last time.
    logFlushTimer.reset();
}

void TolvinVeskApp::anotherInstanceStarted (const juce::String& commandLine)
{
    handleReceivedCommandLine (commandLine, *this);
}

void TolvinVeskApp::systemRequestedQuit()
{
    singleInstance.reset();
    mainWindow.reset();
    stopSource.request_stop();
    quit();
}

void TolvinVeskApp::handleAppUrl (const CurlUrl& url)
{
    tolvin::handleAppUrl (url, *this);
}

void TolvinVeskApp::bringToFront()
{
    juce::Timer::callAfterDelay (bringToFrontDelayMs,
                                 [weakApp = juce::WeakReference<TolvinVeskApp> (this)]
                                 {
                                     auto* app = weakApp.get();
                                     if (app == nullptr || ! app->mainWindow)
                                         return;
                                     if (auto* peer = app->mainWindow->getPeer())
                                         raiseWithoutFocus (*peer);
                                 });
}

void TolvinVeskApp::handleBrowserCallback (const CurlUrl& redirect)
{
    oauth.handleBrowserCallback (redirect);
}

void TolvinVeskApp::handleLogoutCallback()
{
    oauth.handleLogoutCallback();
}
} // namespace tolvin
