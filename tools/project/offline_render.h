#pragma once

#include "tools/graph_run/graph_run_options.h"

namespace tolvin
{
class AudioEngine;
}

namespace tolvin::project_tool
{
/** The offline driver of the engine: prepares it for the options' rate and
    block length, then for every block brings the input (the file's samples
    as they are, or silence; a mono file on both channels) into the bus "in",
    processes one block (AudioEngine::processBlock: under the lock, pending
    changes applied, the block counted) and writes the bus "out" to the
    output as 32-bit float stereo samples, in one step. Message thread.
    Returns whether the output was written; a failure is logged. */
bool renderOffline (AudioEngine& engine, const graph_run::Options& options);
} // namespace tolvin::project_tool
