/*
 * Gathers the node classes of this library into one compile-time table, so that a factory can work
 * from a single array instead of naming the classes itself. The includes supply the classes, and
 * each entry is what makeNodeType returns for one of them.
 */
#pragma once

#include "engine/bypass_mixin.h"
#include "engine/node_type_table.h"
#include "nodes/events/arithmetic_nodes.h"
#include "nodes/events/blend_nodes.h"
#include "nodes/events/duration_node.h"
#include "nodes/events/envelope_node.h"
#include "nodes/events/event_control_nodes.h"
#include "nodes/events/event_monitor.h"
#include "nodes/events/event_script.h"
#include "nodes/events/exponential_envelope_nodes.h"
#include "nodes/events/level_nodes.h"
#include "nodes/events/lfo_node.h"
#include "nodes/events/mapping_nodes.h"
#include "nodes/events/stereo_nodes.h"

namespace tolvin
{
/** The node types of events, modulation and voices, for the node factory.
    Add a line here for every node type this library gains. */
inline constexpr NodeType eventsNodeTypes[] {
    // The array has no written size, so it grows with the list. Entries have to be constant
    // expressions, and a new class also needs its header included above. The stereo widener is
    // listed wrapped in BypassMixin, not as its bare base class.
    makeNodeType<Offset>(),
    makeNodeType<FrequencyStream>(),
    makeNodeType<VolumeStream>(),
    makeNodeType<FrequencyOffsetStream>(),
    makeNodeType<GlideOffset>(),
    makeNodeType<NoteGenerator>(),
    makeNodeType<PropertyStream>(),
    makeNodeType<EventMonitor>(),
    makeNodeType<EventScript>(),
    makeNodeType<Gain>(),
    makeNodeType<Add>(),
    makeNodeType<Add3>(),
    makeNodeType<Add4>(),
    makeNodeType<Add5>(),
    makeNodeType<Multiply>(),
    makeNodeType<Select>(),
    makeNodeType<Clamp>(),
    makeNodeType<LinearMapping>(),
    makeNodeType<DualLinearMapping>(),
    makeNodeType<LinearLoudnessGain>(),
    makeNodeType<EqualPowerBlend>(),
    makeNodeType<LinearBlend>(),
    makeNodeType<MidSideEncoder>(),
    makeNodeType<MidSideDecoder>(),
    makeNodeType<BypassMixin<StereoWidenerBase>>(),
    makeNodeType<LearnGain>(),
    makeNodeType<DecibelGain>(),
    // Note-driven modulators
    makeNodeType<Envelope>(),
    makeNodeType<Duration>(),
    makeNodeType<LFO>(),
    makeNodeType<ExponentialEnvelope>(),
    makeNodeType<ExponentialEnvelopeAmp>(),
};
} // namespace tolvin
