#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace tolvin::bench
{
/** Seconds that count calls of the operation take. */
template <typename Operation> double secondsFor (int count, Operation& operation)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        operation();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

/** Times batches of ours and theirs in turn, so that both see the same load
    on the machine, and reports per operation each under its name (seconds,
    shown scaled) and "ratio" (ours / theirs; at or below 1 is the goal). */
template <typename Ours, typename Theirs>
void compareInBatches (benchmark::State& state, int batch, const char* oursName, const char* theirsName, Ours& ours,
                       Theirs& theirs)
{
    double oursSeconds = 0, theirsSeconds = 0;
    for (auto _ : state)
    {
        oursSeconds += secondsFor (batch, ours);
        theirsSeconds += secondsFor (batch, theirs);
    }

    const auto operations = static_cast<double> (state.iterations()) * batch;
    state.counters[oursName] = oursSeconds / operations;
    state.counters[theirsName] = theirsSeconds / operations;
    state.counters["ratio"] = oursSeconds / theirsSeconds;
}
} // namespace tolvin::bench
