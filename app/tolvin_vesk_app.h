#pragma once

#include "app/app_main_window.h"
#include "app/log_flush_timer.h"
#include "app/process_lock.h"
#include "app/received_url.h"
#include "app/single_instance.h"
#include "foundation/worker_thread_pool.h"
#include "net/credential_store.h"
#include "net/curl_url.h"
#include "net/http_curl_context.h"
#include "net/oauth_workflow.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <spdlog/sinks/sink.h>

#include <memory>
#include <optional>
#include <stop_token>

namespace tolvin
{
/** The application object of the windowed program Tolvin Vesk. It owns what
    lives for the whole run (the worker pool, the HTTP context, the sign-in
    workflow, the log sinks), sets the program up in initialise, shows the main
    window, hands "app.tolvin://" addresses to the sign-in workflow and tears
    everything down in a fixed order. Message thread only. */
class TolvinVeskApp final : public juce::JUCEApplication, public ReceivedUrlTarget
{
public:
    /** The configuration the program runs. */
    static constexpr const char* defaultConfigName = "TolvinVesk.lua";
    /** The application id of the logs, the start banner and the crash reports. */
    static constexpr const char* applicationId = "app.tolvin.TolvinVesk";

    /** Takes over the first instance's SingleInstance, made before JUCE
        started; configName names the embedded configuration to run. */
    explicit TolvinVeskApp (std::unique_ptr<SingleInstance> instance, juce::String configName = defaultConfigName);
    /** Members go in the reverse order of their declaration: the log sinks,
        the sign-in workflow, the HTTP context (joining its thread), the stop
        source, a window still there, the worker pool, the single instance and
        last the process lock. */
    ~TolvinVeskApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    /** True: see the definition for why the program's one instance per user is not JUCE's business. */
    bool moreThanOneInstanceAllowed() override;

    /** Sets the program up and opens the main window; with "--register-and-quit"
        only registers the URL scheme and quits. A failing step ends the program
        with its message on standard error and exit code 1. */
    void initialise (const juce::String& commandLine) override;
    /** Logs that the program ends and flushes the loggers. */
    void shutdown() override;
    /** A command line of a later start (or the program's own): only an
        "app.tolvin://" address does anything. */
    void anotherInstanceStarted (const juce::String& commandLine) override;
    /** Stops taking hand-offs, closes the window (with it the project and its
        add-ons), stops the HTTP thread's loop and ends the message loop. */
    void systemRequestedQuit() override;

    void suspended() override {}
    void resumed() override {}
    void unhandledException (const std::exception*, const juce::String&, int) override {}
    void memoryWarningReceived() override {}
    bool backButtonPressed() override { return false; }

    /** A sign-in or sign-out redirect goes to the workflow; the window comes to the front. */
    void handleAppUrl (const CurlUrl& url);
    /** 200 ms later, when the window and its native window still exist, puts
        it on top and at once back: nothing else changes, a minimised window
        stays minimised and no keyboard focus is asked for. */
    void bringToFront() override;

    TolvinVeskApp (const TolvinVeskApp&) = delete;
    TolvinVeskApp& operator= (const TolvinVeskApp&) = delete;

private:
    void handleBrowserCallback (const CurlUrl& redirect) override;
    void handleLogoutCallback() override;
    void startUp (const juce::String& commandLine);
    /** Ends the program before its window exists: stops taking hand-offs and ends the message loop. */
    void quitAtOnce();

    const juce::String configName;

    // Declared in construction order; the destructor's comment gives the order they go in.
    std::optional<ProcessLock> processLock;
    /** Listens for later starts' command lines until systemRequestedQuit. */
    std::unique_ptr<SingleInstance> singleInstance;
    WorkerThreadPool workerPool;
    std::optional<AppMainWindow> mainWindow;
    std::stop_source stopSource;
    HttpCurlContext http;
    /** The refresh token's store, which the workflow borrows. */
    std::shared_ptr<CredentialStore> credentials;
    OauthWorkflow oauth;
    std::shared_ptr<spdlog::sinks::sink> logSinks;
    /** Started once logging is set up. */
    std::optional<LogFlushTimer> logFlushTimer;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TolvinVeskApp)
};
} // namespace tolvin
