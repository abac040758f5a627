/*
 * Checks the ID, name and default of the bypass parameter, and that a request for bypass, once
 * made by turning it on, outlasts turning it off.
 */
#include "engine/bypass_host_parameter.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvin;

TEST (BypassHostParameter, IsTheOffSwitchNamedBypassWithIdByps)
{
    BypassHostParameter bypass;
    EXPECT_EQ (bypass.getParameterID(), "byps");
    EXPECT_EQ (bypass.getVersionHint(), 1);
    EXPECT_EQ (bypass.name, "Bypass");
    EXPECT_FALSE (bypass.get());
    EXPECT_EQ (static_cast<juce::AudioProcessorParameter&> (bypass).getDefaultValue(), 0.0f);
    EXPECT_FALSE (bypass.isBypassRequested());
}

TEST (BypassHostParameter, TurningItOnRequestsBypassAndTurningItOffLeavesTheRequest)
{
    BypassHostParameter bypass;
    // Writing the off value is not a request; only the step to 1 below makes one.
    bypass.setValueNotifyingHost (0.0f);
    EXPECT_FALSE (bypass.isBypassRequested());

    bypass.setValueNotifyingHost (1.0f);
    EXPECT_TRUE (bypass.isBypassRequested());

    bypass.setValueNotifyingHost (0.0f);
    EXPECT_FALSE (bypass.get());
    EXPECT_TRUE (bypass.isBypassRequested());
}
} // namespace
