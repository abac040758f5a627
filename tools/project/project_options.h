#pragma once

#include "tools/graph_run/graph_run_options.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <variant>

namespace tolvin::project_tool
{
/** The configuration a project folder is opened with unless --config names another. */
inline constexpr const char* defaultConfigName = "TolvinVesk.lua";

/** The folder project opened without FOLDER: the default view of the source tree. */
inline constexpr const char* defaultViewFolder = TOLVIN_DEFAULT_VIEW_FOLDER;

/** What one run of tolvin-project is asked to do. */
struct ProjectOptions
{
    /** The project folder: FOLDER, else the default view's. */
    juce::File folder;
    juce::String configName = defaultConfigName;
    /** Where the picture of the shown GUI goes, after which the program quits. */
    std::optional<juce::File> screenshot;
    /** An offline render instead of a window: tolvin-graph-run's rendering
        options (its script field unused), the output given by --render. */
    std::optional<graph_run::Options> render;
    /** Whether the default audio output device drives the graph. */
    bool audio = false;
    /** Whether every log line goes to standard error, not only the warnings and errors. */
    bool verbose = false;
};

/** The usage text printed with a wrong command line. */
extern const char* const usage;

/** The options of the command line (the program's arguments, without its
    name), relative paths taken from the working directory; or, when it is
    wrong, the reason in one line. "--quit-on-error" is accepted and left to
    the Lua runtime, which reads it from the process's arguments. */
std::variant<ProjectOptions, juce::String> parseProjectOptions (const juce::StringArray& arguments,
                                                                const juce::File& workingDirectory);
} // namespace tolvin::project_tool
