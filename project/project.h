#pragma once

#include "engine/audio_bus_layout.h"
#include "engine/audio_engine.h"
#include "engine/automation_tree_watcher.h"
#include "engine/node_type_table.h"
#include "engine/project_config.h"
#include "foundation/data_tree.h"
#include "foundation/project_resources.h"
#include "foundation/resource_finder.h"
#include "foundation/unique_function.h"
#include "foundation/worker.h"
#include "gui/async_deleter.h"
#include "scripting/lua_addon.h"
#include "scripting/lua_callback_connector.h"
#include "scripting/lua_runtime.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace tolvin
{
/** One loaded project: the product's Lua script with the tree it builds, the
    GUI made from the tree's "view" object and the audio engine that runs its
    "audio" object, with everything the script needs while it runs (the
    resource finder and caches, the Lua runtime and its add-ons, the callback
    connector, the watcher of "automation", the deleter of removed widgets).

    Whatever fails while loading (the script, the audio object, the automation
    object) is logged on "lua" and leaves a project that still has an engine
    and has handed its owner a parameter group; it then has no graph.

    Message thread only. Not copyable. */
class Project : private juce::Timer
{
public:
    /** Receives the host parameter group built from the script's "audio" and
        "automation" objects and returns the group's new home, which must
        outlive the project. */
    using SetParameterTree = UniqueFunction<juce::AudioProcessorParameterGroup*(juce::AudioProcessorParameterGroup&&)>;
    /** The owner's current bus layout for the configuration's audio declaration. */
    using MakeBusLayout = UniqueFunction<AudioBusLayout (AudioIOConfig)>;

    /** The size of a view whose node gives none above 0. */
    static constexpr int defaultViewWidth = 400;
    static constexpr int defaultViewHeight = 300;
    /** How often a GUI held invisible checks whether its images have arrived. */
    static constexpr int guiRevealIntervalMs = 33;

    /** Builds the finder over the containers and the resources over it and the
        worker (which must outlive the project), appends the text-layout add-on
        to the owner's add-ons and makes the runtime (the user directory as
        LuaRuntime takes it: none given means the product's default), then runs
        the script that config.info.root names. A loaded script's host
        parameters go to setParameterTree and its audio object to the engine,
        under the bus layout that makeBusLayout gives; a failed one hands over
        an empty group and installs nothing. The engine makes nodes with
        createNode over this project's resources, which hold the builders
        that the node libraries install (AudioNodeFactory::makeResourceBuilders
        beside AudioNodeFactory::create). Both callables are destroyed before
        the constructor returns. */
    Project (const ProjectConfig& config, Worker& worker, ResourceContainerList containers,
             SetParameterTree setParameterTree, MakeBusLayout makeBusLayout, LuaRuntime::Addons addons,
             NodeFactoryFunction createNode, ProjectResourceBuilders resourceBuilders,
             std::optional<juce::File> userDirectory = std::nullopt);
    /** Runs the pending widget deletions, then releases the engine before the
        runtime and the resources its nodes were made with. */
    ~Project() override;

    /** The widget of the "view" object, sized to the view's width and height
        (400 × 300 where one is not above 0) and, when visible, held invisible
        until no image request is pending; none (logged) without a loaded
        script, a view, or a widget for it. The caller owns the widget and must
        destroy it before the project, whose runtime it calls into. Called once. */
    std::unique_ptr<juce::Component> buildGui();

    /** Gives the engine a layout that differs from the last one set and, with
        a loaded script, tells the script through its app's audioIOChanged. */
    void setBusLayout (AudioBusLayout layout);

    /** The tree the script built; null when no script loaded. */
    const DataTree& getRoot() const noexcept { return root; }
    /** The project's Lua runtime, for the owner's own snippets. */
    LuaRuntime& getRuntime() noexcept { return runtime; }
    /** The engine, which exists whether or not the script loaded. */
    AudioEngine& getEngine() noexcept { return *engine; }
    /** The layout last set; empty until one was set. */
    const AudioBusLayout& getBusLayout() const noexcept { return busLayout; }

    /** The name a script is run under: the text after the root path's last
        "/" or "\\", the whole path when it has neither. */
    static juce::String getChunkName (const juce::String& projectRoot);

private:
    /** Runs the script that projectRoot names; false (logged) when it is not
        among the resources or builds no tree. */
    bool loadScript();
    /** The checks of "audio" and "automation", then the layout and the install. */
    void checkTopLevelObjects (const AudioBusLayout& layout);
    void timerCallback() override;

    // Members go in reverse order: the widgets queued for deletion and the
    // engine before the runtime and the resources they use.
    DataTree root;
    // The GUI while it is held invisible.
    juce::Component::SafePointer<juce::Component> gui;
    ResourceFinder resourceFinder;
    ProjectResources resources;
    LuaRuntime runtime;
    LuaCallbackConnectorImpl connector;
    AudioBusLayout busLayout;
    std::optional<AudioEngine> engine;
    std::optional<AutomationTreeWatcher> automationWatcher;
    AsyncDeleter<juce::Component> componentDeleter;
    juce::String projectRoot;

    JUCE_DECLARE_NON_COPYABLE (Project)
};
} // namespace tolvin
