/*
 * Tests a parameter that adds its sources' samples to a base value and clamps the sum, once for
 * the start and once for the end of a block. The base comes from the node's tree, or from a
 * default where the tree gives none. expectValues runs a table case in a fixed order: tree and
 * parameter, sources, prepareSources, beginBlock, samples, and only then the two reads. The tests
 * outside the table set up what it cannot express, such as a choice parameter or an empty tree.
 */
#include "engine/mod_parameter.h"
#include "foundation/identifiers.h"
#include "tests/support/engine/test_graph.h"
#include "tests/support/lua_table.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using namespace tolvin;
using test::TestGraph;

// Four samples leave two between the first and the last, where a wrong read would be noticed.
constexpr int blockLength = 4;

/** A modulation source: its block's first and last samples, or silence. */
struct Source
{
    ChannelLayout layout = ChannelLayout::mono;
    float first = 0, last = 0;
    bool silent = false;
};

struct ModCase
{
    const char* description;
    double minimum, maximum, base;
    std::vector<Source> sources;
    float start, end;
};

/** A parameter over [minimum, maximum] whose tree holds the base value, fed by the sources. */
void expectValues (const ModCase& c, int numSamples = blockLength)
{
    // The base is stored under "p", the name the parameter is given below. The default there is 0,
    // so a base of 0.5 that was not read would show in the results.
    DataTree node { ids::Node,
                    { { ids::objectName, "n" } },
                    { DataTree { ids::NumberParameter, { { ids::objectName, "p" }, { ids::value, c.base } } } } };
    ModParameter parameter { "p", c.minimum, c.maximum, node, 0.0 };
    TestGraph graph;

    std::vector<AudioOutput*> outputs;
    for (const auto& source : c.sources)
    {
        // The pointer is used again after more sources were added, so the graph must not move the
        // earlier ones.
        outputs.push_back (&graph.addSource (source.layout));
        parameter.addSource (*outputs.back());
    }

    graph.prepareSources();
    graph.beginBlock (numSamples);
    for (std::size_t i = 0; i < c.sources.size(); ++i)
    {
        TestGraph::fill (*outputs[i], 100.0f); // the right channel and the inner samples must not count
        if (c.sources[i].silent)
        {
            outputs[i]->setSilent();
        }
        else if (numSamples > 0)
        {
            // The guard above matters: an empty block has no sample 0, and its last index would be
            // -1. In a block of one sample, last would overwrite first.
            outputs[i]->getWritePointer (0)[0] = c.sources[i].first;
            outputs[i]->getWritePointer (0)[numSamples - 1] = c.sources[i].last;
        }
    }

    EXPECT_FLOAT_EQ (parameter.getValueAtBlockStart(), c.start) << c.description;
    EXPECT_FLOAT_EQ (parameter.getValueAtBlockEnd(), c.end) << c.description;
}

TEST (ModParameter, SumsFirstAndLastSamplesOfSourcesWithinTheBounds)
{
    // The clamped case has 0.5 + 0.8 = 1.3, cut to 1, and 0.5 - 0.9 = -0.4, raised to 0. The
    // stereo case gives 1 + 2 = 3 and 1 + 3 = 4; counting the right channel's 100 would end at the
    // bound of 10. A NaN compares false with everything, so the way the clamp is written decides
    // its result, and the lower bound is the one required. The end of that block is unaffected.
    const ModCase cases[] = {
        { "no sources", 0, 1, 0.5, {}, 0.5f, 0.5f },
        { "sum clamped at both ends", 0, 1, 0.5, { { ChannelLayout::mono, 0.8f, -0.9f } }, 1.0f, 0.0f },
        { "two sources within the bounds",
          0,
          1,
          0,
          { { ChannelLayout::mono, 0.25f, 0 }, { ChannelLayout::mono, 0.5f, 0 } },
          0.75f,
          0.0f },
        { "a silent source adds nothing", 0, 1, 0.5, { { ChannelLayout::mono, 0, 0, true } }, 0.5f, 0.5f },
        { "a stereo source counts with its left channel", -10, 10, 1, { { ChannelLayout::stereo, 2, 3 } }, 3.0f, 4.0f },
        { "a silent first source still gives the block length",
          -10,
          10,
          0,
          { { ChannelLayout::mono, 0, 0, true }, { ChannelLayout::mono, 1, 2 } },
          1.0f,
          2.0f },
        { "a NaN source gives the lower bound",
          -1,
          1,
          0,
          { { ChannelLayout::mono, std::numeric_limits<float>::quiet_NaN(), 0.5f } },
          -1.0f,
          0.5f },
    };

    for (const auto& c : cases)
        expectValues (c);
}

TEST (ModParameter, ValueOutsideTheBoundsNeverReachesTheNode)
{
    // The choice kind keeps the class default when no allowed value is usable,
    // even when that default lies outside the node's bounds.
    const DataTree child { ids::NumberParameter, { { ids::objectName, "p" }, { ids::exposed, 1 } } };
    DataTree node { ids::Node, {}, { child } };
    ModParameter parameter { "p", 0.0, 1.0, node, 5.0 };

    // The stored value stays 5 while both block values are 1, so the bounds are applied to what
    // the node reads and not to the base.
    EXPECT_EQ (parameter.getParameter().getValue(), 5.0);
    EXPECT_EQ (parameter.getValueAtBlockStart(), 1.0f);
    EXPECT_EQ (parameter.getValueAtBlockEnd(), 1.0f);
}

TEST (ModParameter, EmptyBlockReadsNoSample)
{
    // The sources would add 3 and 4, but with no samples both ends must give the plain base of
    // 0.5.
    expectValues ({ "empty block", -10, 10, 0.5, { { ChannelLayout::mono, 3, 4 } }, 0.5f, 0.5f }, 0);
}

TEST (ModParameter, ChoiceKindIsClampedButNotSnapped)
{
    DataTree node { ids::Node,
                    {},
                    { DataTree { ids::NumberParameter,
                                 { { ids::objectName, "p" },
                                   { ids::exposed, test::luaTable ({ 0.0, 1.0, 2.0 }) },
                                   { ids::value, 1.0 } } } } };
    ModParameter parameter { "p", 0.0, 2.0, node, 0.0 };
    TestGraph graph;
    auto& source = graph.addSource (ChannelLayout::mono);
    parameter.addSource (source);
    graph.prepareSources();
    graph.beginBlock (2);
    // The base is 1, so the start is 1.3, which must stay between the choices 1 and 2. The end
    // would be 6 and is cut to the upper bound of 2.
    TestGraph::write (source, 0, { 0.3f, 5.0f });

    EXPECT_FLOAT_EQ (parameter.getValueAtBlockStart(), 1.3f);
    EXPECT_FLOAT_EQ (parameter.getValueAtBlockEnd(), 2.0f);
}

TEST (ModParameter, WithoutTreeUsesTheDefaultAndTheSafeRange)
{
    // With an empty tree there is no stored value, so the base is the default of 0, and the lower
    // bound must come back exactly as given.
    ModParameter parameter { "p", -16'000'000.0, 16'000'000.0, {}, 0.0 };
    EXPECT_EQ (parameter.getValueAtBlockStart(), 0.0f);
    EXPECT_EQ (parameter.getParameter().getLowerBound(), -16'000'000.0);
}
} // namespace
