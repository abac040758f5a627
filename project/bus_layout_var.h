#pragma once

#include "engine/audio_bus_layout.h"
#include "foundation/array_map.h"

namespace tolvin
{
/** The script's view of a bus layout: a table with "inputs" and "outputs",
    each a list with one table per bus in order holding its "name" and its
    "channels" ("disabled" for a bus that is not enabled, else "mono",
    "stereo" or "unsupported"). Event inputs are not shown. */
var::ArrayMap busLayoutToVar (const AudioBusLayout& layout);
} // namespace tolvin
