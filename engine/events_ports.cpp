/*
 * Defines the empty queue shared by events inputs that have no queue to read.
 */
#include "engine/events_ports.h"

namespace tolvin
{
const EventQueue EventsInput::noEvents;
} // namespace tolvin
