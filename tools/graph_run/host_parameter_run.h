#pragma once

#include "foundation/data_tree.h"
#include "tools/graph_run/host_parameter_options.h"

#include <optional>
#include <ostream>

namespace tolvin::graph_run
{
/** What the host parameter options do to the script's app.audio before its
    graph is built: set the --set values (through the host parameters, as a
    host would), then, with --parameters, print the tree. Gives the exit status
    when the run ends here: 0 after printing the tree, 1 after printing the
    declaration errors, 2 when a value names no parameter (said on err); nothing
    when the graph is to be rendered. Message thread. */
std::optional<int> useHostParameters (const DataTree& audioTree, const HostParameterOptions& options, std::ostream& out,
                                      std::ostream& err);
} // namespace tolvin::graph_run
