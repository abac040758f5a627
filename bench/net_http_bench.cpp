// The program's HTTP context against curl's command line, in one run on one
// stand-in of the web services: 1,000 small GETs with 8 in flight (curl
// --parallel --parallel-max 8 on the same URLs), and one GET of 1 GiB whose body
// a data callback discards (curl -o /dev/null). Each iteration runs ours, then
// curl, so both meet the same load; each benchmark prints both rates and
// ours_over_curl, our rate over curl's; the goal is at least 0.9.
#include "bench/batch_comparison.h"
#include "bench/net_bench_server.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <condition_variable>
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

using tolvin::bench::benchServer;
using tolvin::bench::largeFileBytes;
using tolvin::bench::runCurl;
using tolvin::bench::RunningContext;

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
