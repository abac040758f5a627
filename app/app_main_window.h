#pragma once

#include "engine/project_config.h"
#include "foundation/resource_container.h"
#include "foundation/worker.h"
#include "project/project.h"
#include "scripting/lua_runtime.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvin
{
/** The program's main window: a fixed-size window with the native title bar
    (minimise and close) that owns the project and shows its GUI, fitted to the
    display, through the application component (or the blocking overlay when
    the project built no GUI). Closing it asks the application to quit. The
    project opens no audio device and makes its nodes with the node factory of
    the linked node libraries. Message thread only. Not copyable. */
class AppMainWindow : public juce::DocumentWindow
{
public:
    /** Builds the project from the configuration, the worker (which must
        outlive the window), the containers and the add-ons, and shows its
        content centred on the screen. */
    AppMainWindow (const ProjectConfig& config, Worker& worker, ResourceContainerList containers,
                   LuaRuntime::Addons addons);
    /** The content (with the GUI) goes before the project. */
    ~AppMainWindow() override;

    /** Calls systemRequestedQuit of the running application, when there is one. */
    void closeButtonPressed() override;

    /** The project the window shows. */
    Project& getProject() noexcept { return project; }

private:
    // Filled by the project and kept for the window's lifetime.
    juce::AudioProcessorParameterGroup parameterGroup;
    Project project;

    JUCE_DECLARE_NON_COPYABLE (AppMainWindow)
};
} // namespace tolvin
