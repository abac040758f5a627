#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tolvin::test
{
/** What a run of tolvin-ui-preview left. */
struct Screenshot
{
    int exitCode = -1;
    /** Standard output and error together. */
    juce::String output;
    /** The PNG it wrote, or an invalid image. */
    juce::Image picture;
};

/** tolvin-ui-preview started on a script, writing its screenshot to a file; each
    run is a process of its own. */
class ScreenshotRun
{
public:
    ScreenshotRun (const juce::File& tool, const juce::File& script, const juce::File& target,
                   const juce::StringArray& extraArguments = {});

    /** Waits for the tool to end. */
    Screenshot finish();

    /** Waits for the tool to end and returns its picture; adds test failures unless
        it ended cleanly: exit status 0, nothing said (a missing font or image is
        only logged), a picture written. */
    juce::Image finishCleanly();

private:
    juce::File target;
    juce::ChildProcess process;
    juce::String failure;
    JUCE_DECLARE_NON_COPYABLE (ScreenshotRun)
};
} // namespace tolvin::test
