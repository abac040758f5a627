/*
 * Runs an update in separate passes, so every parameter has begun its tick before any target is
 * written, and none ends it until the queued changes are applied.
 */
#include "engine/host_parameter_ticker.h"

#include "engine/script_host_parameter.h"

#include <utility>

namespace tolvin
{
HostParameterTicker::HostParameterTicker (MillisecondCounter counter) : clock (std::move (counter)) {}

void HostParameterTicker::tick (const std::vector<ScriptHostParameter*>& parameters,
                                const std::function<void()>& applyQueuedChanges)
{
    // Read once, so all parameters measure from the same instant.
    const auto now = clock();

    for (auto* parameter : parameters)
        parameter->beginTick (now);

    for (auto* parameter : parameters)
        parameter->applyHostValue();

    applyQueuedChanges();

    for (auto* parameter : parameters)
        parameter->endTick();
}
} // namespace tolvin
