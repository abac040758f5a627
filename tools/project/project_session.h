#pragma once

#include "foundation/worker_thread_pool.h"
#include "project/project.h"
#include "tools/project/project_options.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace tolvin::project_tool
{
/** One opened project as the program's owner holds it: the configuration
    (the folder's through parseProjectConfig, the folder then searched
    before "factory"),
    the worker pool, the host parameter group the project hands over and the
    project itself, which offers a stereo bus "in" and a stereo bus "out".
    Failures are logged; a configuration that cannot be loaded leaves no
    project. Message thread only. Not copyable. */
class ProjectSession
{
public:
    static constexpr const char* inputBusName = "in";
    static constexpr const char* outputBusName = "out";

    explicit ProjectSession (const ProjectOptions& options);
    ~ProjectSession();

    /** The project, or null when its configuration failed. */
    Project* getProject() noexcept { return project ? &*project : nullptr; }
    /** Whether the configuration and the project's script both loaded. */
    bool isLoaded() const noexcept { return project && project->getRoot().isValid(); }
    /** The configured product name (without a " STAGING" suffix); the
        program's name without a configuration. */
    const juce::String& getName() const noexcept { return name; }

private:
    WorkerThreadPool workers;
    juce::String name { "tolvin-project" };
    juce::AudioProcessorParameterGroup hostParameters;
    std::optional<Project> project;

    JUCE_DECLARE_NON_COPYABLE (ProjectSession)
};
} // namespace tolvin::project_tool
