// LockfreeLogger::log against the bare ring write it is built on: a
// juce::AbstractFifo taking the same bytes (the level byte, then the text with its
// terminator). Each batch fills part of an empty ring; emptying it is not timed.

#include "batch_comparison.h"

#include "scripting/lockfree_logger.h"

#include <juce_core/juce_core.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int recordsPerBatch = 64;

// The bare ring: the same capacity and the same all-or-nothing writes as the logger.
struct BareRing
{
    std::vector<char> bytes = std::vector<char> (tolvin::LockfreeLogger::capacity);
    juce::AbstractFifo fifo { tolvin::LockfreeLogger::capacity };

    void write (const char* data, int count)
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        fifo.prepareToWrite (count, start1, size1, start2, size2);
        if (size1 + size2 != count)
            return;
        std::memcpy (bytes.data() + start1, data, static_cast<std::size_t> (size1));
        std::memcpy (bytes.data() + start2, data + size1, static_cast<std::size_t> (size2));
        fifo.finishedWrite (count);
    }
};

void BM_LockfreeLoggerLogAgainstBareFifoWrite (benchmark::State& state)
{
    const std::string text (static_cast<std::size_t> (state.range (0)), 'x');
    const char level = 2;
    tolvin::LockfreeLogger logger;
    BareRing ring;

    double loggerSeconds = 0, fifoSeconds = 0;
    for (auto _ : state)
    {
        auto logRecord = [&] { logger.log (static_cast<std::uint8_t> (level), text.c_str()); };
        auto writeRecord = [&]
        {
            ring.write (&level, 1);
            ring.write (text.c_str(), static_cast<int> (text.size()) + 1);
        };
        loggerSeconds += tolvin::bench::secondsFor (recordsPerBatch, logRecord);
        fifoSeconds += tolvin::bench::secondsFor (recordsPerBatch, writeRecord);
        benchmark::DoNotOptimize (ring.bytes.data());
        logger.flush();
        ring.fifo.reset();
    }
    const auto records = static_cast<double> (state.iterations()) * recordsPerBatch;
    state.counters["logger"] = loggerSeconds / records;
    state.counters["fifo"] = fifoSeconds / records;
    state.counters["ratio"] = loggerSeconds / fifoSeconds;
}
} // namespace

// Text lengths that keep a batch inside one ring: 64 records of at most 62 bytes.
BENCHMARK (BM_LockfreeLoggerLogAgainstBareFifoWrite)->Arg (8)->Arg (40)->Arg (60);
