/*
 * Checks two functions on small hand-built trees: getVoiceCount reads the voice count of a single
 * node, and countEventScripts counts the script nodes of a whole tree, each multiplied by the
 * voices of the polyphony nodes around it. The helpers below build the nodes and nest inside one
 * another, so a test case reads like the tree it describes. Both suites are tables of cases, and
 * each row's description doubles as the test name.
 */
#include "engine/event_script_count.h"
#include "foundation/identifiers.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using namespace tolvin;

// Expected where a product or a sum would pass 64 bits: the count stays at the largest value
// instead of wrapping round to a small one.
constexpr auto countLimit = std::numeric_limits<std::uint64_t>::max();
// Expected for voice values too large for an int, which are clamped rather than cast.
constexpr auto intLimit = std::numeric_limits<int>::max();

/** A "Node" object of the type, holding the children. */
DataTree node (const juce::String& nodeType, std::initializer_list<DataTree> children = {})
{
    DataTree tree (ids::Node);
    tree.setProperty (ids::nodeType, nodeType, nullptr);
    for (const auto& child : children)
        tree.addChild (child, -1, nullptr);
    return tree;
}

/** The "numVoices" parameter object of a polyphony node; a void value leaves "value" out. */
DataTree numVoices (const juce::var& value)
{
    DataTree tree ("NumberParameter");
    tree.setProperty (ids::objectName, ids::numVoices.toString(), nullptr);
    if (! value.isVoid())
        tree.setProperty (ids::value, value, nullptr);
    return tree;
}

DataTree script()
{
    return node ("EventScript");
}

DataTree polyphony (const juce::var& voices, std::initializer_list<DataTree> children)
{
    auto tree = node ("Polyphony", children);
    // Index 0 puts the parameter object ahead of the children that node() has already added.
    tree.addChild (numVoices (voices), 0, nullptr);
    return tree;
}

struct VoiceCountCase
{
    const char* description; // also the case's name
    juce::String nodeType;
    juce::var value; // void: no "value" property
    bool hasNumVoices = true;
    int expected = 1;
};

// GoogleTest finds this overload through the argument's namespace and prints the description in
// failure messages instead of the raw bytes of the struct.
void PrintTo (const VoiceCountCase& c, std::ostream* os)
{
    *os << c.description;
}

class VoiceCount : public ::testing::TestWithParam<VoiceCountCase>
{
};

TEST_P (VoiceCount, ReadsNumVoicesOfPolyphonyNodesOnly)
{
    const auto& c = GetParam();
    auto tree = node (c.nodeType);
    if (c.hasNumVoices)
        tree.addChild (numVoices (c.value), -1, nullptr);

    // The type is passed beside the tree, and here it is the same text the tree holds in its
    // nodeType property.
    EXPECT_EQ (getVoiceCount (tree, c.nodeType), c.expected) << c.description;
}

// Fractions are cut, so 6.9 gives 6, and numeric text is read as a number. Zero, negative, NaN and
// absent values all give 1, so a script inside is never multiplied away. 1e30 and 2^40 lie above
// the int range and give its maximum. A "Gain" node gives 1 even with 8 in numVoices, because its
// type has no voices. GoogleTest needs the names to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P (
    Values, VoiceCount,
    ::testing::Values (VoiceCountCase { "Integer", "Polyphony", 8, true, 8 },
                       VoiceCountCase { "KeyboardPolyphony", "KeyboardPolyphony", 3, true, 3 },
                       VoiceCountCase { "FractionTruncated", "Polyphony", 6.9, true, 6 },
                       VoiceCountCase { "Text", "Polyphony", "5", true, 5 },
                       VoiceCountCase { "Zero", "Polyphony", 0, true, 1 },
                       VoiceCountCase { "Negative", "Polyphony", -4, true, 1 },
                       VoiceCountCase { "NotANumber", "Polyphony", std::numeric_limits<double>::quiet_NaN(), true, 1 },
                       VoiceCountCase { "HugeDouble", "Polyphony", 1e30, true, intLimit },
                       VoiceCountCase { "Huge64BitInteger", "Polyphony", juce::int64 (1) << 40, true, intLimit },
                       VoiceCountCase { "NoValue", "Polyphony", juce::var(), true, 1 },
                       VoiceCountCase { "NoNumVoicesChild", "Polyphony", juce::var(), false, 1 },
                       VoiceCountCase { "OtherNodeType", "Gain", 8, true, 1 }),
    [] (const auto& info) { return std::string (info.param.description); });

struct CountCase
{
    const char* description; // also the case's name
    DataTree tree;
    std::uint64_t expected;
};

void PrintTo (const CountCase& c, std::ostream* os)
{
    *os << c.description;
}

class EventScriptCount : public ::testing::TestWithParam<CountCase>
{
};

TEST_P (EventScriptCount, MultipliesByTheVoicesAround)
{
    EXPECT_EQ (countEventScripts (GetParam().tree), GetParam().expected) << GetParam().description;
}

/** A polyphony node of that many voices around one event script, nested depth times. */
DataTree nestedPolyphony (const juce::var& voices, int depth)
{
    auto tree = script();
    // Each pass wraps the tree so far, so the factors multiply. With 1e30 every level is clamped
    // to 2^31 - 1: two levels give about 2^62, which still fits, and the third passes 64 bits.
    for (int i = 0; i < depth; ++i)
        tree = polyphony (voices, { tree });
    return tree;
}

// A script's own children are not counted, so a script holding two more gives 1. Nested voices
// multiply, 4 * 3 = 12, and siblings add up inside them, 2 * (1 + 1) = 4. In "SumSaturates" each
// branch gives 4 * (2^31 - 1)^2 = 2^64 - 2^34 + 4, which just fits, so only adding the two
// branches overflows.
INSTANTIATE_TEST_SUITE_P (
    Trees, EventScriptCount,
    ::testing::Values (
        CountCase { "NoScripts", DataTree (ids::AudioGraph), 0 },
        CountCase { "GraphWithoutScripts", node ("", { node ("Gain"), node ("Offset", { node ("Gain") }) }), 0 },
        CountCase { "ChildrenOfAScript", node ("EventScript", { script(), script() }), 1 },
        CountCase { "ScriptsAtAnyDepth", node ("", { script(), node ("", { script(), node ("", { script() }) }) }), 3 },
        CountCase { "EightVoices", polyphony (8, { script() }), 8 },
        CountCase { "NestedFourAndThree", polyphony (4, { node ("KeyboardPolyphony", { numVoices (3), script() }) }),
                    12 },
        CountCase { "VoicesTimesSiblings", polyphony (2, { script(), script(), node ("Gain") }), 4 },
        CountCase { "ZeroVoicesCountOne", polyphony (0, { script() }), 1 },
        CountCase { "ProductSaturates", nestedPolyphony (1e30, 3), countLimit },
        CountCase {
            "SumSaturates",
            node ("", { polyphony (intLimit, { polyphony (intLimit, { script(), script(), script(), script() }) }),
                        polyphony (intLimit, { polyphony (intLimit, { script(), script(), script(), script() }) }) }),
            countLimit }),
    [] (const auto& info) { return std::string (info.param.description); });
} // namespace
