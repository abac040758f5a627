#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <utility>

namespace tolvin::bench
{
/** The seconds that count runs of operation take. */
template <typename Operation>
double secondsFor (int count, Operation& operation)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        operation();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

/** Runs batches of ours and theirs in turn for every iteration of the state, so that
    both see the same load on the machine; returns the seconds each took per operation. */
template <typename Ours, typename Theirs>
std::pair<double, double> timeInTurns (benchmark::State& state, int batch, Ours& ours, Theirs& theirs)
{
    double oursSeconds = 0, theirsSeconds = 0;
    for (auto _ : state)
    {
        oursSeconds += secondsFor (batch, ours);
        theirsSeconds += secondsFor (batch, theirs);
    }
    const auto operations = static_cast<double> (state.iterations()) * batch;
    return { oursSeconds / operations, theirsSeconds / operations };
}

/** Times ours and theirs in turns and reports the seconds per operation of each under
    its name and "ratio" (ours / theirs). */
template <typename Ours, typename Theirs>
void compareInBatches (benchmark::State& state, int batch, const char* oursName, Ours&& ours, const char* theirsName,
                       Theirs&& theirs)
{
    const auto [oursSeconds, theirsSeconds] = timeInTurns (state, batch, ours, theirs);
    state.counters[oursName] = oursSeconds;
    state.counters[theirsName] = theirsSeconds;
    state.counters["ratio"] = oursSeconds / theirsSeconds;
}
} // namespace tolvin::bench
