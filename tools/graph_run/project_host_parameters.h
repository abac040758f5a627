#pragma once

#include "engine/automation_pass.h"
#include "engine/automation_records.h"
#include "engine/host_parameter_ticker.h"
#include "foundation/data_tree.h"
#include "tools/graph_run/host_parameter_options.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>
#include <ostream>

namespace tolvin::graph_run
{
/** The host parameter tree that a project's app.automation declares, bound to
    its app.audio as the engine binds it at an install. Message thread; not copyable. */
class ProjectHostParameters
{
public:
    /** The tree that app.automation (app.audio's sibling in the app tree) declares,
        bound to app.audio. Declaration errors are logged as the project logs
        them and leave only the bypass parameter. */
    explicit ProjectHostParameters (const DataTree& audioTree);

    /** The declaration errors, in order; empty when the declarations hold. */
    const AutomationErrors& getErrors() const noexcept { return errors; }

    /** Sets each value as a host would, then runs one engine tick, which writes
        the script parameters' values into their targets. When an id names no
        parameter of the tree, nothing is set and the message says which. */
    std::optional<juce::String> apply (const std::vector<HostValue>& values);

    /** A header, then a line per parameter (the bypass parameter last), tab
        separated: group path (names joined by " > "), id, name, version hint,
        steps, label and the text of the current value. */
    void print (std::ostream& out) const;

private:
    ProjectHostParameters (const DataTree& audioTree, const DataTree& automationTree);

    AutomationErrors errors;
    std::unique_ptr<juce::AudioProcessorParameterGroup> tree;
    AutomationPass pass;
    HostParameterTicker ticker;

    JUCE_DECLARE_NON_COPYABLE (ProjectHostParameters)
};
} // namespace tolvin::graph_run
