#pragma once

#include "engine/node_type_table.h"
#include "nodes/events/arithmetic_nodes.h"
#include "nodes/events/duration_node.h"
#include "nodes/events/envelope_node.h"
#include "nodes/events/event_control_nodes.h"
#include "nodes/events/event_monitor.h"
#include "nodes/events/event_script.h"
#include "nodes/events/exponential_envelope_nodes.h"
#include "nodes/events/lfo_node.h"

namespace tolvin
{
/** The node types of events, modulation and voices, for the node factory.
    Add a line here for every node type this library gains. */
inline constexpr NodeType eventsNodeTypes[] {
    makeNodeType<Offset>(),
    makeNodeType<FrequencyStream>(),
    makeNodeType<VolumeStream>(),
    makeNodeType<FrequencyOffsetStream>(),
    makeNodeType<GlideOffset>(),
    makeNodeType<NoteGenerator>(),
    makeNodeType<PropertyStream>(),
    makeNodeType<EventMonitor>(),
    makeNodeType<EventScript>(),
    // Note-driven modulators
    makeNodeType<Envelope>(),
    makeNodeType<Duration>(),
    makeNodeType<LFO>(),
    makeNodeType<ExponentialEnvelope>(),
    makeNodeType<ExponentialEnvelopeAmp>(),
};
} // namespace tolvin
