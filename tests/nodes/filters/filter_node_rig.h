#pragma once

#include "nodes/filters/filters_node_types.h"
#include "tests/dsp/blocks/test_signals.h"
#include "tests/support/engine/test_graph.h"
#include "tests/support/project_resources_fixture.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvin::test
{
/** A setting of a node's tree: the parameter's name and its value (a number, or a choice's text). */
using Setting = std::pair<const char*, juce::var>;

/** A filter node made from its type's table entry and a tree holding only
    "nodeType", its parameters then set, in a test graph with one source of
    the given layout on "audioIn", prepared at the sample rate for blocks of
    up to maxBlockSize samples. */
class FilterNodeRig
{
public:
    static constexpr std::size_t maxBlockSize = 128;

    FilterNodeRig (std::string_view typeName, ChannelLayout layout, double sampleRate,
                   const std::vector<Setting>& settings = {})
        : tree (ids::Node, { { ids::nodeType, juce::String (typeName.data(), typeName.size()) } })
    {
        const auto* type = std::find_if (std::begin (filtersNodeTypes), std::end (filtersNodeTypes),
                                         [&] (const NodeType& entry) { return entry.name == typeName; });
        if (type == std::end (filtersNodeTypes))
            throw std::logic_error ("no filter node type " + std::string (typeName));

        node = type->create ({ tree, resources.resources, EngineEnvironmentView {}, nullptr });
        for (const auto& [name, value] : settings)
            set (name, value);

        graph.assignBuffers (*node);
        source = &graph.addSource (layout);
        node->getMainInput()->addSource (*source);
        graph.prepare (*node, sampleRate);
    }

    /** Sets the value of the node's parameter of that name (which the node made). */
    void set (const char* name, const juce::var& value)
    {
        auto parameter = tree.getChildWithProperty (ids::objectName, name);
        if (! parameter.isValid())
            throw std::logic_error ("no parameter " + std::string (name));
        parameter.setProperty (ids::value, value, nullptr);
    }

    /** Runs the signal (the source's channels) through the node in blocks
        of the given lengths in turn, the last one repeated, and returns what
        "audioOut" wrote. */
    Signal process (const Signal& input, std::initializer_list<std::size_t> blockLengths = { maxBlockSize })
    {
        const auto length = input[0].size();
        Signal output (node->getMainOutput()->getNumChannels(), std::vector<float> (length));
        auto blockLength = blockLengths.begin();
        for (std::size_t start = 0; start < length;)
        {
            const auto n = std::min (*blockLength, length - start);
            graph.beginBlock (static_cast<int> (n));
            for (std::size_t c = 0; c < source->getNumChannels(); ++c)
                std::copy_n (input[c].begin() + static_cast<std::ptrdiff_t> (start), n, source->getWritePointer (c));
            node->processWithPorts ({ static_cast<int> (n) });

            const auto& out = *node->getMainOutput();
            for (std::size_t c = 0; c < output.size(); ++c)
                std::copy_n (out.getReadPointer (c), n, output[c].begin() + static_cast<std::ptrdiff_t> (start));
            start += n;
            if (std::next (blockLength) != blockLengths.end())
                ++blockLength;
        }
        return output;
    }

    DataTree tree;
    ProjectResourcesFixture resources;
    TestGraph graph { maxBlockSize };
    std::unique_ptr<AudioProcessorNode> node;
    AudioOutput* source = nullptr;
};

/** A node type with settings that make it filter audibly, for tests over every type. */
struct FilterCase
{
    std::string what;
    const char* typeName;
    std::vector<Setting> settings;
};

inline const FilterCase audibleFilterCases[] {
    { "resonant low pass", "SVF::ResonantLowPassFilter", { { "frequency", 2000.0 }, { "Q", 3.0 } } },
    { "resonant high pass", "SVF::ResonantHighPassFilter", { { "frequency", 2000.0 }, { "Q", 3.0 } } },
    { "multi mode band pass", "SVF::MultiModeFilter", { { "frequency", 2000.0 }, { "mode", "bpf" } } },
    { "peaking equaliser", "SVF::PeakingEqualizer", { { "gain", 12.0 }, { "Q", 4.0 } } },
    { "shelving filter", "SVF::ShelvingFilter", { { "belowCutoffGain", -12.0 }, { "aboveCutoffGain", 6.0 } } },
    { "Butterworth filter", "ButterworthFilter", { { "numStages", 3 }, { "mode", "hpf" } } },
    { "DC blocker", "DCBlocker", { { "frequency", 100.0 } } },
};

/** |H| in dB at the frequency, from the impulse response of a mono node of
    that type and settings, 2^15 samples long; not a number when the
    response is not finite. */
inline double magnitudeDecibels (std::string_view typeName, const std::vector<Setting>& settings, double sampleRate,
                                 double frequency)
{
    constexpr std::size_t length = 1 << 15;
    FilterNodeRig rig (typeName, ChannelLayout::mono, sampleRate, settings);
    const auto response = rig.process (impulse (1, length))[0];
    std::complex<double> sum;
    for (std::size_t n = 0; n < length; ++n)
    {
        if (! std::isfinite (response[n]))
            return std::nan ("");
        sum += static_cast<double> (response[n])
               * std::polar (1.0, -2.0 * std::numbers::pi * frequency * static_cast<double> (n) / sampleRate);
    }
    return 20.0 * std::log10 (std::abs (sum));
}
} // namespace tolvin::test
