#pragma once

#include "app/vesk_lua_addon.h"
#include "foundation/worker_thread_pool.h"
#include "net/memory_credential_store.h"
#include "net/oauth_workflow.h"
#include "net/scripted_browser.h"
#include "project/project.h"
#include "tests/support/headless_window.h"
#include "tests/support/log_capture.h"
#include "tests/support/net/running_http_context.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvin::test
{
/** The product manager's window as the program makes it, over a stand-in of
    the web services with its sample catalogue: the embedded configuration
    (TolvinVesk.lua) and resources, the real product manager's add-on over the
    program's HTTP context and sign-in workflow, and the GUI that main.lua
    builds, in a headless window of the view's size. Every data root lies in
    a temporary folder. The workflow's browser is scripted: it fetches the
    sign-in page from the stand-in, which approves at once, and keeps the
    redirect, which the test hands back (handBackRedirect) as a browser
    would hand it to the program. Message thread only. */
class VeskWindowFixture : public ::testing::Test
{
protected:
    /** The centre of the signed-out view's "Sign in" button in the window's
        natural size, as resources/vesk/sign_in_view.lua says. */
    static constexpr juce::Point<int> signInButtonCentre { 500, 436 };
    /** How long a state may take to arrive. */
    static constexpr auto stateLimit = std::chrono::seconds (20);

    VeskWindowFixture();
    ~VeskWindowFixture() override;

    /** Makes the project and its GUI; the stand-in's update site offers no
        update unless offerSelfUpdate. Waits until no sign-in is under way. */
    void openWindow (bool offerSelfUpdate = false);

    /** Runs messages until the predicate holds (true) or stateLimit passed. */
    bool waitFor (const std::function<bool()>& predicate);
    /** Runs messages until app.vesk's child at path ("user", "selfUpdate" ...;
        "settings.installLocation") has the property with this text. */
    bool waitForValue (const juce::String& path, const juce::Identifier& property, const juce::String& value);
    /** The text of the property of app.vesk's child at path; empty when absent. */
    juce::String valueOf (const juce::String& path, const juce::Identifier& property) const;
    /** app.vesk's child at path, in dots ("settings.submitLogs"). */
    DataTree veskNode (const juce::String& path) const;

    /** Runs a Lua chunk in the project's state; false when it fails. */
    bool runLua (const juce::String& code);

    /** Clicks the widget that takes the mouse at this point of the GUI (GUI
        pixels); false when no widget of the view is there. */
    bool clickAt (juce::Point<int> position);

    /** Waits until the browser opened a page of the account service (signing
        in or out) and kept its redirect. */
    bool browserOpened();
    /** Hands the redirect kept by the browser back to the workflow, as the
        program's second start does with the address the browser gave it. */
    void handBackRedirect();
    /** Clicks the window's "Sign in" button and hands the redirect of the page
        the browser opened back: the sign-in's token request goes out. */
    void signInThroughTheBrowser();
    /** Runs messages until every product of the list (app.vesk's child) has its picture. */
    bool waitForPictures (const juce::String& list);
    /** Signs in so and waits until the library has been listed with every
        picture, so that pictures of the signed-in window never depend on timing. */
    void signIn();
    /** The account service's next token request meets the stand-in's fault of
        this kind (tools/standin/README.md). */
    void faultNextTokenRequest (const std::string& kind, std::map<std::string, juce::var> parameters);

    /** Tells the script that the window is narrower, as the main window does. */
    void restrictWindowSize (int width, int height);

    /** The GUI as drawn now, at its size. */
    juce::Image snapshot();
    /** Compares the GUI with the committed reference NAME.png of this folder;
        with TOLVIN_TAKE_REFERENCES=1 in the environment, writes it instead. */
    void expectLooksLike (const juce::String& name);

    // Before everything that reads the environment or the folders.
    TempFolder temp;
    std::vector<std::unique_ptr<ScopedEnvironmentVariable>> environment;
    StandinHttp net;
    LogCapture log;
    MemoryCredentialStore store;
    ScriptedBrowser browser { net.http };
    std::optional<std::string> redirect;
    OauthWorkflow workflow;
    WorkerThreadPool pool { 2 };
    juce::AudioProcessorParameterGroup parameters;
    std::optional<Project> project;
    std::unique_ptr<HeadlessWindow> window;
    std::unique_ptr<juce::Component> gui;
};
} // namespace tolvin::test
