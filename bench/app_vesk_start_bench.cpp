// The start of tolvin-vesk to its first painted frame, measured from outside:
// each iteration starts the program with --verbose, as the session checks do,
// with every data root below a folder of the benchmark's own and the web
// services pointing at a stand-in of them, and times it until its window is
// viewable and painted (FirstPaintedFrame); then it quits as on Ctrl-C,
// outside the time. Signed out, the keyring holds no token; signed in, it
// holds the one that `tolvin-net signin` stored, and each start signs in
// silently with it, which the iteration waits for (untimed). Goal: under
// 0.5 s on a quiet machine.
// Needs an X display with a window manager and a keyring of its own:
//   bash tests/support/with_keyring.sh bash scripts/with-window-manager.sh
//       build/bench/tolvin_app_bench --benchmark_filter=vesk
#include "bench/app_first_painted_frame.h"
#include "bench/app_started_program.h"
#include "tests/support/standin.h"
#include "tests/support/temp_folder.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tolvin::bench
{
namespace
{
    using namespace std::chrono_literals;

    // The data roots, the stand-in and the web settings pointing at it, set for
    // every program the benchmark starts; made once, on the first case that runs.
    class VeskBenchSession
    {
    public:
        VeskBenchSession()
        {
            // The token goes into the keyring that the session bus offers: never the user's own.
            if (std::getenv ("TOLVIN_TEST_KEYRING") == nullptr)
                throw std::runtime_error (
                    "no keyring of the benchmark's own: run inside tests/support/with_keyring.sh");
            for (const auto& [name, folder] :
                 { std::pair { "TOLVIN_LOCAL_APP_DATA_DIR", "local" },
                   std::pair { "TOLVIN_COMMON_APP_DATA_DIR", "common" },
                   std::pair { "TOLVIN_DOCUMENTS_DIR", "documents" }, std::pair { "TOLVIN_MUSIC_DIR", "music" },
                   std::pair { "TOLVIN_TEMP_DIR", "temp" } })
            {
                const auto path = root / folder;
                path.createDirectory();
                ::setenv (name, path.getFullPathName().toRawUTF8(), 1);
            }
            ::setenv ("TOLVIN_HELPER_LAUNCH", "direct", 1);
            standin = std::make_unique<test::Standin>();
            const auto api = standin->api();
            const auto site = api.substr (0, api.size() - std::string ("/api/v1").size());
            ::setenv ("TOLVIN_API_BASE", api.c_str(), 1);
            ::setenv ("TOLVIN_ACCOUNTS_BASE", standin->accounts().c_str(), 1);
            ::setenv ("TOLVIN_UPDATE_SITE", standin->update().c_str(), 1);
            ::setenv ("TOLVIN_WEBSITE_URL", (site + "/").c_str(), 1);
            ::setenv ("TOLVIN_SUPPORT_URL", (site + "/support").c_str(), 1);
        }

        /** Runs tolvin-net with the arguments; throws with what it said when it fails. */
        void runTolvinNet (const std::vector<std::string>& arguments) const
        {
            StartedProgram net (juce::File (TOLVIN_NET), arguments, root / "tolvin-net.out");
            if (const auto code = net.waitToEnd (60s); code != 0)
                throw std::runtime_error ("tolvin-net " + arguments.front() + " exited with " + std::to_string (code)
                                          + ": " + net.output());
        }

        bool sawRequest (const std::string& path) const
        {
            for (const auto& request : standin->requests())
                if (request.path == path)
                    return true;
            return false;
        }

        test::Standin& services() const { return *standin; }
        juce::File file (const juce::String& name) const { return root / name; }

    private:
        test::TempFolder root;
        std::unique_ptr<test::Standin> standin;
    };

    VeskBenchSession& session()
    {
        static VeskBenchSession made;
        return made;
    }

    // One start of tolvin-vesk: the time to its first painted frame. Throws with
    // the real reason when there was none.
    std::chrono::duration<double> startToFirstFrame (const FirstPaintedFrame& frames, bool signedIn)
    {
        auto& services = session().services();
        services.clearLog();
        const auto started = std::chrono::steady_clock::now();
        StartedProgram vesk (juce::File (TOLVIN_VESK), { "--verbose" }, session().file ("tolvin-vesk.out"));
        const auto outcome = frames.waitFor (vesk, 60s);
        const auto elapsed = std::chrono::steady_clock::now() - started;
        if (outcome != FirstPaintedFrame::Outcome::painted)
        {
            const auto code = vesk.interruptAndWait (10s);
            throw std::runtime_error (std::string (outcome == FirstPaintedFrame::Outcome::ended
                                                       ? "tolvin-vesk ended with "
                                                       : "tolvin-vesk painted no window in 60 s, exit ")
                                      + std::to_string (code) + ": " + vesk.output());
        }
        // A signed-in start that never signed in would time a signed-out one.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (signedIn && ! session().sawRequest ("/api/v1/users/whoami"))
        {
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error ("tolvin-vesk did not sign in silently with the stored token: "
                                          + vesk.output());
            std::this_thread::sleep_for (50ms);
        }
        if (const auto code = vesk.interruptAndWait (30s); code != 0)
            throw std::runtime_error ("tolvin-vesk exited with " + std::to_string (code)
                                      + " on Ctrl-C: " + vesk.output());
        return elapsed;
    }

    void measureVeskStarts (benchmark::State& state, bool signedIn)
    {
        try
        {
            const FirstPaintedFrame frames;
            if (signedIn)
            {
                // Without a Secret Service the sign-in keeps its token nowhere a later start finds it.
                if (juce::String (std::getenv ("TOLVIN_TEST_KEYRING")) != "1")
                    throw std::runtime_error ("a signed-in start needs a keyring to keep the token: run inside "
                                              "tests/support/with_keyring.sh without --no-keyring");
                session().runTolvinNet ({ "signin", "--browser", "scripted" });
            }
            for (auto _ : state)
                state.SetIterationTime (startToFirstFrame (frames, signedIn).count());
            // The next case, or run, starts signed out again.
            if (signedIn)
                session().runTolvinNet ({ "signout" });
        }
        catch (const std::exception& failure)
        {
            state.SkipWithError (failure.what());
        }
    }

    void veskSignedOutStartToFirstFrame (benchmark::State& state)
    {
        measureVeskStarts (state, false);
    }

    void veskSignedInStartToFirstFrame (benchmark::State& state)
    {
        measureVeskStarts (state, true);
    }

    BENCHMARK (veskSignedOutStartToFirstFrame)->Unit (benchmark::kMillisecond)->Iterations (5)->UseManualTime();
    BENCHMARK (veskSignedInStartToFirstFrame)->Unit (benchmark::kMillisecond)->Iterations (5)->UseManualTime();
} // namespace
} // namespace tolvin::bench
