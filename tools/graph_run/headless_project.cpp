/*
 * Runs a script without a user interface and keeps the resulting app tree, from which the audio
 * tree is looked up on request.
 */
#include "tools/graph_run/headless_project.h"

#include "foundation/build_info.h"
#include "foundation/directory_resource_container.h"
#include "foundation/identifiers.h"
#include "nodes/factory/audio_node_factory.h"

namespace tolvin::graph_run
{
namespace
{
    // Built by push_back because the list holds unique pointers, which an initialiser list cannot
    // move from.
    ResourceContainerList makeContainers (const juce::File& scriptFile)
    {
        ResourceContainerList containers;
        containers.push_back (std::make_unique<DirectoryResourceContainer> (scriptFile.getParentDirectory(), "script"));
        return containers;
    }

    ProjectInfo makeInfo (const juce::File& scriptFile)
    {
        return { scriptFile.getFileName(), "tolvin-graph-run", "Tolvin", "app.tolvin.GraphRun", build::engineVersion };
    }
} // namespace

// The runtime is made from the finder, and the resources from the finder and the runtime's worker,
// so the members must stay declared in that order. The view default has to be added before the
// script is loaded.
HeadlessProject::HeadlessProject (const juce::File& scriptFile, const juce::MemoryBlock& script)
    : finder (makeContainers (scriptFile)), runtime (finder, makeInfo (scriptFile), {}, juce::File()),
      resources (finder, runtime.getWorker(), AudioNodeFactory::makeResourceBuilders())
{
    // A graph script builds no view by nature: its absence is nothing to warn of.
    runtime.addDefaultAppObject ({ ids::view, {}, false, false });
    app = runtime.loadScript (script, scriptFile.getFileName());
}

DataTree HeadlessProject::getAudioTree() const
{
    // A failed script leaves app invalid, so it is checked before its children are searched.
    return app.isValid() ? app.getChildWithProperty (ids::objectName, "audio") : DataTree();
}
} // namespace tolvin::graph_run
