#pragma once

#include "foundation/data_tree.h"

#include <cstdint>

namespace tolvin
{
/** The number of event scripts that running the tree needs at once: an
    "EventScript" node counts 1 (its children are not visited); any other
    tree counts the sum of its children's counts times its voice count. The
    count saturates at the largest 64-bit value. */
std::uint64_t countEventScripts (const DataTree& tree);

/** The voices a node of that type runs its children in: the "value" of the
    child named "numVoices" of a "Polyphony" or "KeyboardPolyphony" node (1
    when it is missing or below 1, the largest int when above), else 1. */
int getVoiceCount (const DataTree& tree, const juce::String& nodeType);
} // namespace tolvin
