/*
 * Writes a test's script to a temporary folder, opens the main window on it and reads the results
 * back from the component tree and the captured log. open has to come first, as the accessors and
 * runLua use the window without checking for one. Both open and runLua drain the message queue
 * before they return, so a test can usually look at the outcome straight away.
 */
#include "tests/app/window/main_window_fixture.h"

#include "foundation/directory_resource_container.h"
#include "foundation/embedded_resource_container.h"
#include "scripting/lua_runtime.h"
#include "tests/support/message_thread.h"

#include <fmt/format.h>

#include <stdexcept>

namespace tolvin::test
{
namespace
{
    constexpr const char* scriptName = "window_test.lua";
    // What the test scripts print from app.windowSizeRestricted.
    constexpr const char* restrictedMarker = "restricted\t";
} // namespace

MainWindowFixture::~MainWindowFixture()
{
    // The window goes while the worker, the log and the folder still exist, whatever order the
    // members are declared in.
    window.reset();
}

juce::Rectangle<int> MainWindowFixture::userArea()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
}

std::string MainWindowFixture::viewScript (int width, int height, const std::string& extra)
{
    // Doubled braces come out as single ones in the Lua text. The extra code is an argument, not
    // part of the format, so its own braces stay as they are.
    return fmt::format ("app.view = require ('tolvin.ui').Frame {{ width = {}, height = {} }}\n{}", width, height,
                        extra);
}

AppMainWindow& MainWindowFixture::open (const std::string& script, LuaRuntime::Addons addons)
{
    EXPECT_TRUE ((folder / scriptName).replaceWithText (script));
    ProjectConfig config;
    config.info = { scriptName, "Tolvin Window Test", "Tolvin Makers", "app.tolvin.WindowTest", "1.2.3" };
    ResourceContainerList containers;
    containers.push_back (std::make_unique<DirectoryResourceContainer> (folder.get(), "project"));
    containers.push_back (createFactoryContainer());

    // Without this, a second open would build the new window while the old one still lived.
    window.reset();
    window = std::make_unique<AppMainWindow> (config, worker, std::move (containers), std::move (addons));
    EXPECT_TRUE (pumpMessagesUntil ([this] { return window->isShowing(); }));
    drainMessages();
    return *window;
}

BasicAppComponent& MainWindowFixture::content()
{
    auto* component = dynamic_cast<BasicAppComponent*> (window->getContentComponent());
    if (component == nullptr)
        throw std::logic_error ("the window shows no application component");
    return *component;
}

juce::Component& MainWindowFixture::wrapper()
{
    // While the overlay is shown there is no wrapper, and this ends in the exception below.
    for (auto* child : content().getChildren())
        if (auto* found = dynamic_cast<RescalingWrapper*> (child))
            return *found;
    throw std::logic_error ("the window shows no GUI");
}

juce::Component& MainWindowFixture::gui()
{
    return *wrapper().getChildComponent (0);
}

void MainWindowFixture::runLua (const std::string& code)
{
    EXPECT_TRUE (LuaRuntime::runLuaSnippet (window->getProject().getRuntime().getState(), "test", code.c_str()))
        << code;
    drainMessages();
}

void MainWindowFixture::drainMessages()
{
    // Each round runs after everything queued before it; a few rounds also
    // cover the messages those handlers queue.
    constexpr int rounds = 4;
    for (int round = 0; round < rounds; ++round)
    {
        // Shared with the callback, which may still run after the wait has given up. A message
        // queued by a handler in one round lies ahead of the next round's marker, so four rounds
        // cover chains of three follow-up messages.
        auto handled = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([handled] { *handled = true; });
        EXPECT_TRUE (pumpMessagesUntil ([handled] { return *handled; }));
    }
}

std::vector<std::string> MainWindowFixture::restrictedSizes() const
{
    std::vector<std::string> sizes;
    for (const auto& text : log.texts())
        if (const auto at = text.find (restrictedMarker); at != std::string::npos)
        {
            // A printed "restricted", tab, 640, tab, 436 becomes "640 x 436".
            auto size = text.substr (at + std::string (restrictedMarker).size());
            if (const auto tab = size.find ('\t'); tab != std::string::npos)
                size.replace (tab, 1, " x ");
            sizes.push_back (size);
        }
    return sizes;
}

std::vector<std::string> MainWindowFixture::luaErrors() const
{
    std::vector<std::string> errors;
    for (const auto& line : log.lines())
        if (line.level >= spdlog::level::err)
            errors.push_back (line.text);
    return errors;
}

std::string sizeText (int width, int height)
{
    return fmt::format ("{} x {}", width, height);
}

std::string sizeText (const juce::Component& component)
{
    return sizeText (component.getWidth(), component.getHeight());
}
} // namespace tolvin::test
