/*
 * Turns the command line into Options and does the sample arithmetic of a render whose block
 * lengths repeat in turn. parseOptions first collects the raw texts, refusing repeated and unknown
 * options, then resolves paths against the working directory and parses the numbers over the
 * defaults. The first fault ends it with one line of text. The limits enforced while parsing are
 * what the arithmetic relies on: at least one block length, and not all of them 0.
 */
#include "tools/graph_run/graph_run_options.h"

#include <algorithm>
#include <limits>
#include <map>
#include <numeric>
#include <tuple>

namespace tolvin::graph_run
{
const char* const usage =
    "usage: tolvin-graph-run SCRIPT (--output OUT.wav | --csv OUT.csv)... [--blocks N] [--rate HZ] [--block N[,N...]]\n"
    "       [--input IN.wav] [--probe NODE.PORT ...] [--events EVENTS.json]\n"
    "       [--notes NOTES.json]\n";

namespace
{
    // The rate is a whole number: the WAV header holds it in whole hertz.
    constexpr int maxSampleRate = 1'000'000;
    // The graph's pool holds two channels of this many samples per buffer.
    constexpr int maxBlockSize = 65'536;
    // Options holds the count of blocks in an int.
    constexpr int maxBlocks = std::numeric_limits<int>::max();
    // Enough for the 10 digits of 2147483647, and few enough that the 64-bit value read below
    // cannot overflow before it is compared with the limit.
    constexpr int maxDigits = 10;

    // A whole number from lowest to limit, digits only.
    std::optional<int> parseCount (const juce::String& text, int limit, int lowest = 1)
    {
        // Signs, spaces and decimal points are refused here, so "+5" and "1.5" give nothing.
        // Leading zeros count towards the length.
        if (text.isEmpty() || text.length() > maxDigits || ! text.containsOnly ("0123456789"))
            return std::nullopt;
        const auto value = text.getLargeIntValue();
        if (value < lowest || value > limit)
            return std::nullopt;
        return static_cast<int> (value);
    }

    // Comma-separated lengths from 0 to the limit, at least one of them not 0.
    std::optional<std::vector<int>> parseBlockSizes (const juce::String& text)
    {
        std::vector<int> sizes;
        for (const auto& item : juce::StringArray::fromTokens (text, ",", {}))
        {
            // An empty item, as in "128,,64", fails here, since parseCount refuses empty text. A
            // length of 0 is allowed, hence the lowest of 0.
            const auto size = parseCount (item, maxBlockSize, 0);
            if (! size)
                return std::nullopt;
            sizes.push_back (*size);
        }
        // With all lengths 0 a turn would hold no samples, and getBlockHolding would divide by
        // zero.
        if (sizes.empty() || std::ranges::max (sizes) == 0)
            return std::nullopt;
        return sizes;
    }
} // namespace

int Options::getMaxBlockSize() const
{
    return std::ranges::max (blockSizes);
}

// Counts how often each length is used instead of walking the blocks. A length gets one use per
// full turn, and the first blocks % turns lengths get one more. With lengths 100, 0, 50 and 5
// blocks there is one full turn and 2 blocks over: 100 * 2 + 0 * 2 + 50 * 1 = 250. The products
// are 64-bit, as the total can exceed an int.
juce::int64 Options::getTotalSamples() const
{
    const auto turns = static_cast<juce::int64> (blockSizes.size());
    juce::int64 total = 0;
    for (juce::int64 i = 0; i < turns; ++i)
        total += blockSizes[static_cast<std::size_t> (i)] * (blocks / turns + (i < blocks % turns ? 1 : 0));
    return total;
}

// Skips the full turns by division, then walks the lengths of the last turn. With lengths 100, 0,
// 50, sample 170 is one turn of 150 plus 20, which is block 3. Sample 120 leaves 20 after block 0,
// passes block 1 because 20 >= 0, and stops at block 2. An empty block is thus never the answer.
// The sample must not be negative.
juce::int64 Options::getBlockHolding (juce::int64 sample) const
{
    const juce::int64 samplesPerTurn = std::accumulate (blockSizes.begin(), blockSizes.end(), juce::int64 { 0 });
    auto block = sample / samplesPerTurn * static_cast<juce::int64> (blockSizes.size());
    for (auto rest = sample % samplesPerTurn; rest >= blockSizes[static_cast<std::size_t> (block % blockSizes.size())];
         ++block)
        rest -= blockSizes[static_cast<std::size_t> (block % blockSizes.size())];
    return block;
}

std::variant<Options, juce::String> parseOptions (const juce::StringArray& arguments,
                                                  const juce::File& workingDirectory)
{
    // The options that take a value, each given at most once.
    std::map<juce::String, std::optional<juce::String>> values { { "--output", {} }, { "--csv", {} },
                                                                 { "--input", {} },  { "--events", {} },
                                                                 { "--notes", {} },  { "--blocks", {} },
                                                                 { "--rate", {} },   { "--block", {} } };
    std::vector<juce::String> probes;
    std::optional<juce::String> script;

    // The index also moves inside the body: an option that takes a value steps onto it, so the
    // value is not read as an argument itself. That value may begin with a dash, so "--output
    // --csv" names a file "--csv".
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        if (const auto option = values.find (argument); option != values.end())
        {
            // The optional in the map doubles as the mark that the option was seen.
            if (option->second)
                return argument + " is given twice";
            if (++i == arguments.size() || arguments[i].isEmpty())
                return argument + " needs a value";
            option->second = arguments[i];
        }
        else if (argument == "--probe")
        {
            if (++i == arguments.size() || arguments[i].isEmpty())
                return argument + " needs a value";
            probes.push_back (arguments[i]);
        }
        else if (argument.startsWith ("-"))
        {
            // Comes after the known options and before the script, so a mistyped option is
            // reported instead of being taken for the script's name.
            return "unknown option " + argument;
        }
        else if (script)
        {
            return "more than one script: " + *script + " and " + argument;
        }
        else
        {
            script = argument;
        }
    }

    if (! script)
        return "no script";
    // Both may be given together; one is enough.
    if (! values["--output"] && ! values["--csv"])
        return "no --output or --csv file";

    Options options;
    options.script = workingDirectory.getChildFile (*script);
    // Pairs each option with the member it fills, so a new file option needs a row here and a key
    // in the map above.
    const std::pair<const char*, std::optional<juce::File>*> files[] = { { "--output", &options.output },
                                                                         { "--csv", &options.csv },
                                                                         { "--input", &options.input },
                                                                         { "--events", &options.events },
                                                                         { "--notes", &options.notes } };
    // Absent options leave their member empty. An absolute path is kept as it is by getChildFile.
    // This has to run before the folder check below, which copies the two output members.
    for (const auto& [name, target] : files)
        if (const auto& path = values[name])
            *target = workingDirectory.getChildFile (*path);
    // Written files go into folders that exist: a mistyped path makes none.
    for (const auto& [name, target] : { std::pair ("--output", options.output), std::pair ("--csv", options.csv) })
        if (target && ! target->getParentDirectory().isDirectory())
            return juce::String (name)
                   + " goes into a folder that does not exist: " + target->getParentDirectory().getFullPathName();
    options.probes = std::move (probes);

    // Without the option the default of one length, 128, stays.
    if (const auto& sizes = values["--block"])
    {
        auto parsed = parseBlockSizes (*sizes);
        if (! parsed)
            return "--block must be lengths from 0 to " + juce::String (maxBlockSize)
                   + ", separated by commas and not all 0, not " + *sizes;
        options.blockSizes = std::move (*parsed);
    }

    // The rate passes through an int so that it shares parseCount with the block count; without
    // --rate the default goes through unchanged. A fractional rate such as 44100.5 is refused.
    int sampleRate = static_cast<int> (options.sampleRate);
    const std::tuple<const char*, int*, int> counts[] = { { "--blocks", &options.blocks, maxBlocks },
                                                          { "--rate", &sampleRate, maxSampleRate } };
    for (const auto& [name, target, limit] : counts)
        if (const auto& text = values[name])
        {
            const auto value = parseCount (*text, limit);
            if (! value)
                return juce::String (name) + " must be a whole number from 1 to " + juce::String (limit) + ", not "
                       + *text;
            *target = *value;
        }
    options.sampleRate = sampleRate;
    return options;
}
} // namespace tolvin::graph_run
