#include "engine/engine_node_types.h"
#include "tests/support/engine/node_contract.h"

#include <juce_core/juce_core.h>

#include <limits>
#include <mutex>
#include <string>
#include <tuple>

namespace
{
using namespace tolvin;
using test::checkNodeContract;
using test::makeNodeContractCases;
using test::NodeContract;
using test::nodeContractCaseName;

INSTANTIATE_TEST_SUITE_P (Engine, NodeContract, ::testing::ValuesIn (makeNodeContractCases (engineNodeTypes)),
                          nodeContractCaseName);

/** A pass-through with one fault of its kind, each a thing the contract must catch. */
enum class Fault
{
    staleOutput,
    writtenZeros,
    allocation,
    mutex,
    fileWrite,
    writeInEmptyBlock,
    latchedNaN,
    answerOfSeven
};

template <Fault fault>
class BrokenNode final : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "PassThru";

    BrokenNode() { addPorts (audioIn, audioOut); }

    int getFinishedState() override { return fault == Fault::answerOfSeven ? 7 : cannotTell; }

    void process (const BlockContext& context) override
    {
        if constexpr (fault == Fault::writeInEmptyBlock)
            if (context.numSamples == 0)
                audioOut.getWritePointer (0)[0] = 0.0f;

        if constexpr (fault == Fault::staleOutput)
            if (context.numSamples == 17)
                return;

        audioOut.copyFrom (audioIn);

        if constexpr (fault == Fault::writtenZeros)
            if (audioIn.isSilent())
                const_cast<float*> (audioIn.getReadPointer (0))[0] = 1.0f;

        if constexpr (fault == Fault::allocation)
            held = std::make_unique<int> (context.numSamples);

        if constexpr (fault == Fault::mutex)
            const std::scoped_lock lock (mutex);

        if constexpr (fault == Fault::fileWrite)
            juce::ignoreUnused (::write (-1, &latch, 0));

        if constexpr (fault == Fault::latchedNaN)
        {
            for (std::size_t c = 0; c < audioOut.getNumChannels(); ++c)
                for (int s = 0; s < context.numSamples; ++s)
                {
                    if (! std::isfinite (audioOut.getWritePointer (c)[s]))
                        latch = std::numeric_limits<float>::quiet_NaN();
                    audioOut.getWritePointer (c)[s] += latch;
                }
        }
    }

private:
    AudioInput audioIn { ids::audioIn };
    AudioOutput audioOut { ids::audioOut, [this] { return getInputsLayout(); } };
    std::unique_ptr<int> held;
    std::mutex mutex;
    float latch = 0.0f;
};

struct BrokenNodeCase
{
    const char* name;
    NodeType type;
    std::string failedCheck;
};

const BrokenNodeCase brokenNodeCases[] {
    { "staleOutput", makeNodeType<BrokenNode<Fault::staleOutput>>(), "unwritten output" },
    { "writtenZeros", makeNodeType<BrokenNode<Fault::writtenZeros>>(), "shared zeros" },
    { "allocation", makeNodeType<BrokenNode<Fault::allocation>>(), "realtime call: operator new" },
    { "mutex", makeNodeType<BrokenNode<Fault::mutex>>(), "realtime call: pthread_mutex_lock" },
    { "fileWrite", makeNodeType<BrokenNode<Fault::fileWrite>>(), "realtime call: write" },
    { "writeInEmptyBlock", makeNodeType<BrokenNode<Fault::writeInEmptyBlock>>(), "empty block" },
    { "latchedNaN", makeNodeType<BrokenNode<Fault::latchedNaN>>(), "not finite" },
    { "answerOfSeven", makeNodeType<BrokenNode<Fault::answerOfSeven>>(), "finished state" },
};

class BrokenNodeContract : public ::testing::TestWithParam<BrokenNodeCase>
{
};

TEST_P (BrokenNodeContract, FailsNamingTheCheck)
{
    for (const auto layout : { ChannelLayout::mono, ChannelLayout::stereo })
    {
        const auto failure = checkNodeContract ({ GetParam().type, layout });
        EXPECT_TRUE (failure.starts_with (GetParam().failedCheck)) << failure;
    }
}

INSTANTIATE_TEST_SUITE_P (Faults, BrokenNodeContract, ::testing::ValuesIn (brokenNodeCases),
                          [] (const auto& info) { return std::string (info.param.name); });
// A type name holding characters that test names refuse ("SVF::...") still
// names its cases: gtest stops the whole executable on an invalid name.
TEST (NodeContractCaseName, KeepsOnlyWhatTestNamesAllow)
{
    for (const auto& [typeName, layout, expected] :
         { std::tuple { "PassThru", ChannelLayout::mono, "PassThru_mono" },
           { "SVF::MultiModeFilter", ChannelLayout::stereo, "SVFMultiModeFilter_stereo" } })
    {
        const NodeType type { getNodeTypeHash (typeName), nullptr, typeName };
        const ::testing::TestParamInfo<test::NodeContractCase> info ({ type, layout }, 0);
        EXPECT_EQ (nodeContractCaseName (info), expected);
    }
}
} // namespace
