// The start of tolvin-project on the default view, measured from outside: each
// iteration runs the program without a folder (so on tools/project/default_view)
// with --screenshot, which writes the PNG one quiet 33 ms poll after the GUI was
// first shown, and waits for it to end. So the time is an upper bound of start
// to first painted frame (goal under 0.5 s on a quiet machine).
// Needs an X display: scripts/with-window-manager.sh build/bench/tolvin_app_bench
#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <string>

namespace
{
void defaultViewStartToScreenshot (benchmark::State& state)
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
        // What it said is the reason when it fails: no display, a failed script ...
        const auto output = program.readAllProcessOutput();
        program.waitForProcessToFinish (-1);
        const auto exitCode = program.getExitCode();
        if (exitCode != 0 || ! target.existsAsFile())
        {
            const auto reason = "tolvin-project exited with " + std::to_string (exitCode)
                                + " and wrote no screenshot: " + output.trim().toStdString();
            state.SkipWithError (reason.c_str());
            break;
        }
        target.deleteFile();
    }
}
BENCHMARK (defaultViewStartToScreenshot)->Unit (benchmark::kMillisecond)->Iterations (5)->UseRealTime();
} // namespace
