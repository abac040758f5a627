/*
 * Decides whether the run ends with the host parameters or goes on to render, where an empty
 * result means render.
 */
#include "tools/graph_run/host_parameter_run.h"

#include "tools/graph_run/project_host_parameters.h"

namespace tolvin::graph_run
{
namespace
{
    constexpr int listed = 0, declarationsFailed = 1, unknownParameter = 2;
} // namespace

std::optional<int> useHostParameters (const DataTree& audioTree, const HostParameterOptions& options, std::ostream& out,
                                      std::ostream& err)
{
    // Without either option no host parameters are built at all.
    if (! options.listedScript && options.values.empty())
        return std::nullopt;

    ProjectHostParameters parameters (audioTree);
    // When listing, declaration errors are the result asked for, so they go to out and come before
    // any value is set.
    if (options.listedScript && ! parameters.getErrors().empty())
    {
        for (const auto& error : parameters.getErrors())
            out << error << '\n';
        return declarationsFailed;
    }
    // Values are applied before printing, so the listing shows them.
    if (const auto refused = parameters.apply (options.values))
    {
        err << *refused << '\n';
        return unknownParameter;
    }
    if (! options.listedScript)
        return std::nullopt;
    parameters.print (out);
    return listed;
}
} // namespace tolvin::graph_run
