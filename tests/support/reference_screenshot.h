#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tolvin::test
{
/** A committed reference picture that a screenshot must match. */
struct ReferenceScreenshot
{
    juce::File reference;
    /** Where a failed comparison leaves NAME.actual.png and NAME.difference.png. */
    juce::File failureFolder;
    juce::String name;
    /** The command that takes the reference again, named in the failure. */
    juce::String retakeCommand;
};

/** Adds a test failure unless the picture has the reference's size and at most
    1 in 10000 of its pixels differ from it by more than 8 of 255 in a channel;
    after a failure the picture (and the differences in red) are left in the
    failure folder. Any earlier leftovers are removed first. */
void expectMatchesReference (const juce::Image& actual, const ReferenceScreenshot& expected);
} // namespace tolvin::test
