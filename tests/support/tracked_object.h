#pragma once

#include <juce_core/juce_core.h>

namespace tolvin::test
{
/** A juce::var object that raises a borrowed flag when it is destroyed, so that
    a test sees exactly when the last reference went. */
struct TrackedObject : juce::DynamicObject
{
    explicit TrackedObject (bool& destroyedFlag) : destroyed (destroyedFlag) {}
    ~TrackedObject() override { destroyed = true; }

    bool& destroyed;
};
} // namespace tolvin::test
