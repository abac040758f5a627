// The program's HTTP context against curl's command line, in one run on one
// stand-in of the web services: 1,000 small GETs with 8 in flight (curl
// --parallel --parallel-max 8 on the same URLs), and one GET of 1 GiB whose body
// a data callback discards (curl -o /dev/null). Each iteration runs ours, then
// curl, so both meet the same load; each benchmark prints both rates and
// ours_over_curl, our rate over curl's; the goal is at least 0.9.
#include "bench/batch_comparison.h"
#include "net/http_curl_context.h"
#include "tests/support/standin.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace
{
using tolvin::HttpReply;
using tolvin::HttpRequest;

constexpr int smallGetCount = 1000;
constexpr int smallGetsInFlight = 8;
constexpr int smallFileBytes = 1024;
constexpr std::uintmax_t largeFileBytes = std::uintmax_t { 1 } << 30;

/** The run's stand-in, with a small file and a large (sparse) one on its file host. */
struct BenchServer
{
    BenchServer()
    {
        const auto folder = server.dataFolder().getChildFile ("files/bench");
        folder.createDirectory();
        juce::MemoryBlock small (smallFileBytes);
        small.fillWith ('x');
        folder.getChildFile ("small.bin").replaceWithData (small.getData(), small.getSize());

        const auto large = folder.getChildFile ("large.bin");
        large.create();
        std::filesystem::resize_file (large.getFullPathName().toStdString(), largeFileBytes);
        readThrough (large);
    }

    /** Reads the file once, so that its pages are cached before either side
        is timed and the first GET does not pay for filling the cache. */
    static void readThrough (const juce::File& file)
    {
        juce::FileInputStream in (file);
        juce::HeapBlock<char> buffer (1 << 20);
        while (in.read (buffer.get(), 1 << 20) > 0)
        {
        }
    }

    std::string fileUrl (const std::string& name) const { return server.files() + "/bench/" + name; }

    tolvin::test::Standin server { { .sample = false } };
};

const BenchServer& benchServer()
{
    static const BenchServer instance;
    return instance;
}

/** A running context of the program, stopped before it goes. */
struct RunningContext
{
    RunningContext() { http.start (stop.get_token()); }
    ~RunningContext() { stop.request_stop(); }

    tolvin::HttpCurlContext http { "TolvinVesk/1.4.0.0" };
    std::stop_source stop;
};

/** Sends the requests that make gives for 0 .. count-1, at most inFlight at a
    time (the next one from each reply's callback), and waits for the last
    reply. Returns false when one of them failed. */
template <typename MakeRequest>
bool sendInFlight (tolvin::HttpContext& http, int count, int inFlight, MakeRequest make)
{
    std::mutex lock;
    std::condition_variable allDone;
    int sent = 0, finished = 0;
    bool failed = false;

    std::function<void()> sendNext = [&]
    {
        const auto index = sent++;
        http.send (make (index),
                   [&] (HttpReply reply)
                   {
                       const std::scoped_lock guard (lock);
                       failed = failed || reply.outcome();
                       ++finished;
                       if (sent < count)
                           sendNext();
                       allDone.notify_one();
                   });
    };

    std::unique_lock guard (lock);
    while (sent < std::min (count, inFlight))
        sendNext();
    allDone.wait (guard, [&] { return finished == count; });
    return ! failed;
}

/** Runs curl with the arguments; false when it did not end with 0. */
bool runCurl (juce::StringArray arguments)
{
    arguments.insert (0, "curl");
    arguments.addArray ({ "--silent", "--show-error", "--fail" });
    juce::ChildProcess curl;
    return curl.start (arguments, 0) && curl.waitForProcessToFinish (-1) && curl.getExitCode() == 0;
}

void reportRates (benchmark::State& state, const char* unit, double amount, std::pair<double, double> seconds)
{
    const auto [ours, curl] = seconds;
    state.counters[std::string ("ours_") + unit + "_per_s"] = amount / ours;
    state.counters[std::string ("curl_") + unit + "_per_s"] = amount / curl;
    state.counters["ours_over_curl"] = curl / ours;
}

void smallGets (benchmark::State& state)
{
    const auto& server = benchServer();
    std::vector<tolvin::CurlUrl> urls;
    const auto config = juce::File::createTempFile (".curlrc");
    juce::String configText;
    for (int i = 0; i < smallGetCount; ++i)
    {
        const auto url = server.fileUrl ("small.bin?n=" + std::to_string (i));
        urls.emplace_back (url);
        configText << "url = \"" << url << "\"\noutput = \"/dev/null\"\n";
    }
    config.replaceWithText (configText);

    RunningContext context;
    bool ok = true;
    auto ours = [&]
    {
        ok = sendInFlight (context.http, smallGetCount, smallGetsInFlight,
                           [&] (int index) { return HttpRequest (HttpRequest::Method::Get, urls[(size_t)index]); })
             && ok;
    };
    auto curl = [&]
    {
        ok = runCurl ({ "--parallel", "--parallel-max", juce::String (smallGetsInFlight), "--config",
                        config.getFullPathName() })
             && ok;
    };
    const auto seconds = tolvin::bench::timeInTurns (state, 1, ours, curl);
    config.deleteFile();
    if (! ok)
        state.SkipWithError ("a GET failed");
    reportRates (state, "gets", smallGetCount, seconds);
}

void largeGet (benchmark::State& state)
{
    const auto url = benchServer().fileUrl ("large.bin");

    RunningContext context;
    bool ok = true;
    std::uint64_t received = 0;
    auto ours = [&]
    {
        received = 0;
        ok = sendInFlight (context.http, 1, 1,
                           [&] (int)
                           {
                               HttpRequest request (HttpRequest::Method::Get, tolvin::CurlUrl (url));
                               request.onData = [&] (const char*, std::size_t size, std::int64_t, std::int64_t)
                               {
                                   received += size;
                                   return std::uint64_t { size };
                               };
                               return request;
                           })
             && received == largeFileBytes && ok;
    };
    auto curl = [&] { ok = runCurl ({ "--output", "/dev/null", juce::String (url) }) && ok; };
    const auto seconds = tolvin::bench::timeInTurns (state, 1, ours, curl);
    if (! ok)
        state.SkipWithError ("the large GET failed or came short");
    reportRates (state, "MiB", static_cast<double> (largeFileBytes >> 20), seconds);
}

BENCHMARK (smallGets)->Unit (benchmark::kMillisecond)->Iterations (5)->UseRealTime();
BENCHMARK (largeGet)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();
} // namespace
