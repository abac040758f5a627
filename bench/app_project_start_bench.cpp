// The start of tolvin-project, measured from outside: each iteration runs the
// program on its embedded project with --screenshot, which writes the PNG one
// quiet 33 ms poll after the GUI was first shown, and waits for it to end. So
// the time is an upper bound of start to first painted frame (goal under 0.5 s).
// Needs an X display: scripts/with-window-manager.sh build/bench/tolvin_app_bench
#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

namespace
{
void startToScreenshot (benchmark::State& state)
{
    const auto target = juce::File::createTempFile (".png");
    for (auto _ : state)
    {
        juce::ChildProcess program;
        if (! program.start (juce::StringArray { TOLVIN_PROJECT, "--screenshot", target.getFullPathName() }))
        {
            state.SkipWithError ("cannot start tolvin-project");
            break;
        }
        program.waitForProcessToFinish (-1);
        if (program.getExitCode() != 0 || ! target.existsAsFile())
        {
            state.SkipWithError ("tolvin-project wrote no screenshot (is there an X display?)");
            break;
        }
        target.deleteFile();
    }
}
BENCHMARK (startToScreenshot)->Unit (benchmark::kMillisecond)->Iterations (5)->UseRealTime();
} // namespace
