/*
 * Handles the send calls of a module: checks the delay, converts the Lua event and queues it at a
 * sample time inside the current stretch. send unpacks the Lua arguments and the closure's handle,
 * and sendEvent does the rest with the slicer's position and the block's tempo.
 */
#include "nodes/events/event_script.h"

#include "foundation/logging.h"
#include "scripting/lua_realtime.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolvin
{
namespace
{
    constexpr const char* sentBeforeReset = "Ignoring event sent before onReset, address:";

    /** The samples that a delay in beats spans at the tempo: rounded to the
        nearest (ties to even), 0 for a tempo that is not a positive finite
        number or a result that is not positive, at most the largest int32. */
    std::int32_t delayInSamples (double delayBeats, double bpm, double sampleRate) noexcept
    {
        if (! std::isfinite (bpm) || bpm <= 0.0)
            return 0;
        // Half a beat at 120 bpm and 48000 Hz is 0.5 * 0.5 s * 48000 = 12000 samples.
        const auto samples = (1.0 / bpm) * 60.0 * delayBeats * sampleRate;
        // Written as a negation so that NaN also ends up as 0.
        if (! (samples > 0.0))
            return 0;
        // The limit is applied before the cast, as converting a double beyond the int32 range is
        // undefined.
        return static_cast<std::int32_t> (
            std::nearbyint (std::min (samples, static_cast<double> (std::numeric_limits<std::int32_t>::max()))));
    }
} // namespace

int EventScript::send (lua_State* L)
{
    // An absent event or delay reads as nil.
    lua_settop (L, 3);
    const auto& handle = *static_cast<const SendHandle*> (lua_touserdata (L, lua_upvalueindex (1)));
    if (handle.node == nullptr)
        return 0;

    double delay = 0.0;
    // A string such as "0.5" is not converted: what isn't a number counts as no delay.
    if (lua_type (L, 3) == LUA_TNUMBER && ! std::isnan (lua_tonumber (L, 3)))
        delay = lua_tonumber (L, 3);
    handle.node->sendEvent (*handle.output, 2, delay);
    return 0;
}

void EventScript::sendEvent (Output& output, int eventIndex, double delayBeats)
{
    lua_State* L = lua->getState();
    if (! constructed)
    {
        const lua::StackGuard guard (L);
        const char* address = "(invalid event address)";
        if (lua_istable (L, eventIndex))
        {
            lua_pushliteral (L, "address");
            lua_rawget (L, eventIndex);
            if (lua_type (L, -1) == LUA_TSTRING)
                address = lua_tostring (L, -1);
        }
        form->log (logWarn, { sentBeforeReset, address });
        return;
    }
    if (delayBeats < 0.0)
    {
        form->log (logWarn, { "Dropping delayed event: was negative" });
        return;
    }
    if (delayBeats > slicer.lenBeats)
    {
        form->log (logWarn, { slicer.lenSeconds == 0.0
                                  ? "Dropping delayed event: use a delay of 0 when sending from 'onEvent'"
                                  : "Dropping delayed event: use a delay less than interval length when sending "
                                    "from 'onInterval'" });
        return;
    }

    try
    {
        auto event = form->read (L, eventIndex);
        if (! event.has_value())
            return;
        const auto offset = delayInSamples (delayBeats, bpm, slicer.sampleRate);
        // Keeps the event within its stretch: with start 128 and length 64, an offset of 64
        // becomes 63 and the time 191. A stretch of length 0 gives its start.
        event->time = slicer.start + std::min (offset, std::max (0, slicer.length - 1));
        if (insertEventSorted (output.queue, *event))
            return;
    }
    catch (const std::bad_alloc&)
    {
    }
    // Reached when the queue refuses the event or an allocation throws. The flag tells call about
    // it after the callback has ended.
    view.countDroppedEvents();
    sendRanOutOfMemory = true;
}
} // namespace tolvin
