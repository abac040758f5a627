/*
 * Adds a sink beside those the general logger has; call it once per run, as a second call would
 * print each warning twice.
 */
#include "tools/vesk_cli/standard_error_log.h"

#include "foundation/logging.h"

#include <spdlog/sinks/stdout_sinks.h>

namespace tolvin::vesk_cli
{
void sendWarningsToStandardError()
{
    auto errors = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    errors->set_level (spdlog::level::warn);
    getGeneralLogger().sinks().push_back (errors);
}
} // namespace tolvin::vesk_cli
