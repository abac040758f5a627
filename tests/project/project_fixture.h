#pragma once

#include "engine/engine_node_types.h"
#include "foundation/directory_resource_container.h"
#include "foundation/worker_thread_pool.h"
#include "project/project.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace tolvin::test
{
/** The engine's own node types by name, as the program's node factory makes them. */
inline std::unique_ptr<AudioProcessorNode> createEngineNode (const DataTree& tree, ProjectResources& resources,
                                                             const EngineEnvironmentView& view)
{
    const auto hash = getNodeTypeHash (tree.getProperty (ids::nodeType).toString().toRawUTF8());
    const auto* type = std::find_if (std::begin (engineNodeTypes), std::end (engineNodeTypes),
                                     [hash] (const NodeType& entry) { return entry.hash == hash; });
    return type != std::end (engineNodeTypes) ? type->create ({ tree, resources, view, &createEngineNode }) : nullptr;
}

/** A project over a folder of its own (the container "project"), with the
    "lua" log captured and the host parameter group kept as an owner keeps it. */
class ProjectFixture : public ::testing::Test
{
protected:
    /** Writes a file of the project's folder. */
    void writeFile (const juce::String& name, const std::string& text) const
    {
        const auto file = folder / name;
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (text));
    }

    /** A configuration whose root is the script of that name. */
    static ProjectConfig makeConfig (const juce::String& root = "main.lua")
    {
        ProjectConfig config;
        config.info = { root, "Tolvin Test", "Tolvin Makers", "app.tolvin.Test", "2.3.4" };
        return config;
    }

    /** The project's folder as its one container. */
    ResourceContainerList makeContainers() const
    {
        ResourceContainerList containers;
        containers.push_back (std::make_unique<DirectoryResourceContainer> (folder.get(), "project"));
        return containers;
    }

    /** The project of the script that root names, under that bus layout. */
    Project& makeProject (AudioBusLayout layout = {}, const juce::String& root = "main.lua")
    {
        project.reset();
        project = std::make_unique<Project> (
            makeConfig (root), worker, makeContainers(),
            [this] (juce::AudioProcessorParameterGroup&& group)
            {
                ++parameterTreesReceived;
                parameters = std::move (group);
                return &parameters;
            },
            [layout] (AudioIOConfig) { return layout; }, LuaRuntime::Addons {}, createNode, resourceBuilders,
            folder / "user");
        return *project;
    }

    /** The project of a script written as main.lua. */
    Project& makeProject (const std::string& script, AudioBusLayout layout = {})
    {
        writeFile ("main.lua", script);
        return makeProject (std::move (layout));
    }

    TempFolder folder;
    WorkerThreadPool worker { 2 };
    LuaLogCapture log;
    int parameterTreesReceived = 0;
    juce::AudioProcessorParameterGroup parameters;
    /** What the next project makes its nodes with, and the builders its resources get. */
    NodeFactoryFunction createNode = &createEngineNode;
    ProjectResourceBuilders resourceBuilders;
    std::unique_ptr<Project> project;
};
} // namespace tolvin::test
