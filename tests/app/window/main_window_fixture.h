#pragma once

#include "app/app_component.h"
#include "app/app_main_window.h"
#include "foundation/worker_thread_pool.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tolvin::test
{
/** The main window on a project whose script the test writes, searched before
    the embedded resources, shown on the virtual display with the "lua" log
    captured. The window goes before the worker. */
class MainWindowFixture : public ::testing::Test
{
protected:
    ~MainWindowFixture() override;

    /** The user area of the main display, which the window's content must fit into. */
    static juce::Rectangle<int> userArea();

    /** A script whose view is a frame of that size, with the extra Lua after it. */
    static std::string viewScript (int width, int height, const std::string& extra = {});

    /** Opens the window on the script and waits until it is shown and its
        messages have run. */
    AppMainWindow& open (const std::string& script, LuaRuntime::Addons addons = {});

    BasicAppComponent& content();
    /** The project's GUI inside the wrapper; fails the test when there is none. */
    juce::Component& gui();
    juce::Component& wrapper();

    /** Runs Lua in the project's state, then lets the messages it caused run. */
    void runLua (const std::string& code);

    /** Runs the message loop until what is queued now, and what that queues in
        turn, has been handled. */
    static void drainMessages();

    /** The sizes the script's app.windowSizeRestricted printed, as "W x H". */
    std::vector<std::string> restrictedSizes() const;
    /** The error lines the "lua" log holds. */
    std::vector<std::string> luaErrors() const;

    TempFolder folder;
    WorkerThreadPool worker { 2 };
    LuaLogCapture log;
    std::unique_ptr<AppMainWindow> window;
};

/** A text "W x H". */
std::string sizeText (int width, int height);
std::string sizeText (const juce::Component& component);
} // namespace tolvin::test
