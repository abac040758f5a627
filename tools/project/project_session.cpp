/*
 * Loads a folder's configuration and builds the project from it, wiring in the workers, the
 * resource containers, the parameter group and the stereo buses. Everything happens in the
 * constructor: loadFolderConfig either yields a configuration or logs why not, and in the second
 * case the session stays without a project. The project works with members of the session, so
 * their order of declaration matters.
 */
#include "tools/project/project_session.h"

#include "foundation/directory_resource_container.h"
#include "foundation/embedded_resource_container.h"
#include "foundation/logging.h"
#include "nodes/factory/audio_node_factory.h"
#include "tools/graph_run/stereo_bus_layout.h"

namespace tolvin::project_tool
{
namespace
{
    constexpr int workerThreads = 2;
    // What a staging build's product name ends with; the window title leaves it out.
    constexpr const char* stagingSuffix = " STAGING";

    /** The folder's configuration; nothing (logged) when it cannot be read or run. */
    std::optional<ProjectConfig> loadFolderConfig (const juce::File& folder, const juce::String& name)
    {
        const auto file = folder.getChildFile (name);
        juce::MemoryBlock text;
        if (! file.existsAsFile() || ! file.loadFileAsData (text))
        {
            logError ("Project: cannot read the configuration '{}'", file.getFullPathName());
            return std::nullopt;
        }
        // The file's bytes have no terminating zero, so the view takes its length from the block.
        // It points into text, which must stay alive during the parse.
        const auto parsed = parseProjectConfig (
            std::string_view (static_cast<const char*> (text.getData()), text.getSize()), name, folder);
        if (! parsed)
        {
            logError ("Project: the configuration '{}' gives no project", file.getFullPathName());
            return std::nullopt;
        }
        return ProjectConfig { parsed->info, parsed->audioIO };
    }

    ResourceContainerList makeContainers (const juce::File& folder)
    {
        ResourceContainerList containers;
        containers.push_back (std::make_unique<DirectoryResourceContainer> (folder, "project"));
        containers.push_back (createFactoryContainer());
        return containers;
    }
} // namespace

ProjectSession::ProjectSession (const ProjectOptions& options) : workers (workerThreads), hostParameters ({}, {}, {})
{
    const auto config = loadFolderConfig (options.folder, options.configName);
    if (! config)
        return;
    // Cuts at the first match, with case respected: "Example STAGING" gives "Example", and a name
    // without the suffix stays whole.
    name = config->info.name.upToFirstOccurrenceOf (stagingSuffix, false, false);
    project.emplace (
        *config, workers, makeContainers (options.folder),
        [this] (juce::AudioProcessorParameterGroup&& group)
        {
            // The group is moved into the member and the member's address is returned, so the
            // pointer holds for as long as the session. The session cannot be copied or moved,
            // which keeps that address fixed.
            hostParameters = std::move (group);
            return &hostParameters;
        },
        [] (AudioIOConfig) { return graph_run::makeStereoBusLayout (inputBusName, outputBusName); },
        LuaRuntime::Addons {}, &AudioNodeFactory::create, AudioNodeFactory::makeResourceBuilders());
}

// Members go in reverse order of declaration: the project first, then the parameter group and the
// workers it was given.
ProjectSession::~ProjectSession() = default;

} // namespace tolvin::project_tool
