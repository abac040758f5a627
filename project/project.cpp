/*
 * Loads a project's script into a tree, runs the engine on that tree and builds the GUI from it.
 * The constructor calls loadScript, hands over the host parameters, makes the engine on them and
 * only then calls checkTopLevelObjects, which needs the engine. These steps and buildGui find
 * their objects in root through childNamed. buildGui and timerCallback share the gui pointer: the
 * first hides the widget, the second shows it again.
 */
#include "project/project.h"

#include "engine/host_parameter_tree.h"
#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "gui/create_gui_component.h"
#include "gui/text_layout_addon.h"
#include "project/bus_layout_var.h"
#include "scripting/quit_on_error.h"

#include <limits>

namespace tolvin
{
namespace
{
    constexpr const char* guiFailedText = "Building project GUI failed!";
    // The host parameters of a project are bound by name, never into the slots of a previous binding.
    constexpr bool reuseHostParameterSlots = false;

    LuaRuntime::Addons withTextLayoutAddon (LuaRuntime::Addons addons, ProjectResources& resources)
    {
        // The lambda refers to the project's resources, which are declared before the runtime that
        // takes the add-ons and so outlive it.
        addons.push_back (
            std::make_unique<TextLayoutAddon> ([&resources] (const juce::String& name, const FontRequest& options)
                                               { return resources.getFont (name, options); }));
        return addons;
    }

    DataTree childNamed (const DataTree& root, const juce::Identifier& name)
    {
        return root.getChildWithProperty (ids::objectName, name.toString());
    }

    // The view's size in whole pixels (a fraction cut off), or the fallback
    // where that is not above 0.
    int viewDimension (const DataTree& view, const juce::Identifier& name, int fallback)
    {
        const double value = view.getProperty (name, 0);
        // Negated so that NaN takes the fallback too. A value of 0.6 would cut to 0 and falls
        // back, while 1.9 passes and gives 1.
        if (! (value >= 1.0))
            return fallback;
        // Capped before the cast, because converting a double beyond the range of int is
        // undefined.
        return static_cast<int> (juce::jmin (value, static_cast<double> (std::numeric_limits<int>::max())));
    }
} // namespace

Project::Project (const ProjectConfig& config, Worker& worker, ResourceContainerList containers,
                  SetParameterTree setParameterTree, MakeBusLayout makeBusLayout, LuaRuntime::Addons addons,
                  NodeFactoryFunction createNode, ProjectResourceBuilders resourceBuilders,
                  std::optional<juce::File> userDirectory)
    : resourceFinder (std::move (containers)), resources (resourceFinder, worker, std::move (resourceBuilders)),
      runtime (resourceFinder, config.info, withTextLayoutAddon (std::move (addons), resources),
               std::move (userDirectory)),
      connector (runtime), projectRoot (config.info.root)
{
    // Both callables go before the constructor returns, whatever they hold.
    auto handOverParameters = std::move (setParameterTree);
    auto currentBusLayout = std::move (makeBusLayout);

    const bool loaded = loadScript();
    std::unique_ptr<juce::AudioProcessorParameterGroup> parameters;
    if (loaded)
    {
        resources.attachAudioTree (root);
        parameters = createHostParameterTree (childNamed (root, ids::audio), childNamed (root, ids::automation));
    }
    else
    {
        // An empty group lets the hand-over and the engine below run the same way after a failed
        // load.
        parameters = std::make_unique<juce::AudioProcessorParameterGroup>();
    }
    // The engine must refer to the group in its new home: the local one is moved from and dies
    // with the constructor.
    auto* hostParameters = handOverParameters (std::move (*parameters));
    jassert (hostParameters != nullptr);

    // createNode is copied into the closure, since the engine keeps making nodes after this
    // parameter is gone.
    NodeCreationFunction nodeCreation = [createNode, this] (const DataTree& tree, const EngineEnvironmentView& view)
    { return createNode (tree, resources, view); };
    engine.emplace (std::move (nodeCreation), *hostParameters, reuseHostParameterSlots);

    // The owner is asked for its layout only after a successful load, when it already has the
    // parameters.
    if (loaded)
        checkTopLevelObjects (currentBusLayout (config.audioIO));
}

Project::~Project() = default;

juce::String Project::getChunkName (const juce::String& projectRoot)
{
    // An absent separator gives -1, so "main.lua" is kept whole from index 0. For "a/b\main.lua"
    // the indices are 1 and 3, and the text from 4 on is "main.lua".
    const int slash = juce::jmax (projectRoot.lastIndexOfChar ('/'), projectRoot.lastIndexOfChar ('\\'));
    return projectRoot.substring (slash + 1);
}

bool Project::loadScript()
{
    auto opened = resourceFinder.createInputStream (projectRoot);
    if (opened.stream == nullptr)
    {
        luaError ("Project script file not found: '{}'", projectRoot);
        quitIfQuitOnErrorRequested();
        return false;
    }

    const auto chunkName = getChunkName (projectRoot);
    juce::MemoryBlock script;
    opened.stream->readIntoMemoryBlock (script);
    runtime.resetState();
    root = runtime.loadScript (script, chunkName);
    if (root.isValid())
        return true;

    luaError ("Failed to load project from file: '{}'", chunkName);
    quitIfQuitOnErrorRequested();
    return false;
}

void Project::checkTopLevelObjects (const AudioBusLayout& layout)
{
    const auto audio = childNamed (root, ids::audio);
    if (! audio.isValid())
    {
        // Returning here also skips the automation, its watcher and the bus layout, so busLayout
        // stays empty until setBusLayout is called.
        luaError ("Project does not have a valid AudioGraph! No audio will be produced.");
        return;
    }

    // A missing automation object is no error: the empty tree goes to the engine in the else
    // branch. Only an object of another type is refused.
    const auto automation = childNamed (root, ids::automation);
    if (automation.isValid() && automation.getType() != ids::AutomationGroup)
    {
        luaError ("Top level app.{} object must have type 'AutomationGroup'. Got: {}", ids::automation.toString(),
                  automation.getType().toString());
        engine->setAutomationTree ({});
    }
    else
    {
        engine->setAutomationTree (automation);
    }

    // Set before the install, so that the graph is installed under this layout.
    setBusLayout (layout);
    engine->install (audio);
    // Watched even when its type was refused: an edit of it still does nothing.
    automationWatcher.emplace (automation);
}

void Project::setBusLayout (AudioBusLayout layout)
{
    // busLayout starts out default-constructed, so a first layout equal to that also ends here.
    if (layout == busLayout)
        return;
    engine->setBusLayout (layout);
    // Stored before the script is told, so that code run by the notification finds the new layout
    // in getBusLayout.
    busLayout = std::move (layout);
    if (root.isValid())
        runtime.notifyAudioIOChanged (busLayoutToVar (busLayout));
}

std::unique_ptr<juce::Component> Project::buildGui()
{
    const auto view = childNamed (root, ids::view);
    if (! view.isValid())
    {
        luaError (guiFailedText);
        return nullptr;
    }
    auto component = createGUIComponent (view, resources, connector, componentDeleter);
    if (component == nullptr)
    {
        luaError (guiFailedText);
        return nullptr;
    }

    const int width = viewDimension (view, ids::width, defaultViewWidth);
    const int height = viewDimension (view, ids::height, defaultViewHeight);
    // The layout runs once either way.
    if (component->getWidth() != width || component->getHeight() != height)
    {
        component->setBounds (component->getX(), component->getY(), width, height);
    }
    else
    {
        // setBounds calls resized only when the size changes. Here it is already right, so the
        // layout is run by hand and the parent told, as setBounds would do.
        component->resized();
        if (auto* parent = component->getParentComponent())
            parent->childBoundsChanged (component.get());
    }

    // A widget that is already invisible is left so, and no timer will show it.
    if (component->isVisible())
    {
        gui = component.get();
        component->setVisible (false);
        // Even with no image pending, the widget appears at the first tick, not at once.
        startTimer (guiRevealIntervalMs);
    }
    return component;
}

void Project::timerCallback()
{
    // The safe pointer turns null when the caller destroys the widget before it was shown.
    if (gui == nullptr)
    {
        stopTimer();
        return;
    }
    // The timer keeps running, so the next tick checks again.
    if (resources.getNumPendingImageRequests() > 0)
        return;
    gui->setVisible (true);
    gui = nullptr;
    stopTimer();
}
} // namespace tolvin
