/*
 * Runs the node contract on the engine's node types, and then tests the contract check itself on
 * nodes that each break it in one way. checkNodeContract returns an empty text for a node that
 * passes and otherwise a text that starts with the name of the failed check. brokenNodeCases pairs
 * each faulty node with that start, so a check that stops catching its fault makes a test fail. A
 * block that hangs ends the whole process and therefore needs a death test. The last tests cover
 * one-time static work, which has to pass, and the naming of the cases.
 */
#include "engine/bypass_mixin.h"
#include "engine/engine_node_types.h"
#include "tests/support/engine/node_contract.h"
#include "tests/support/realtime_calls.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
using namespace tolvin;
using test::checkNodeContract;
using test::ContractLayout;
using test::makeNodeContractCases;
using test::NodeContract;
using test::NodeContractCase;
using test::nodeContractCaseName;

// The cases are made from engineNodeTypes, so a type added to that list is tested without a change
// here. googletest needs each generated name to be unique.
INSTANTIATE_TEST_SUITE_P (Engine, NodeContract, ::testing::ValuesIn (makeNodeContractCases (engineNodeTypes)),
                          nodeContractCaseName);

/** A pass-through with one fault of its kind in process, each a thing the contract must catch. */
enum class Fault
{
    staleOutput,
    writtenZeros,
    allocation,
    allocationInFirstBlock,
    scratchSizedAtTheFirstPrepare,
    mutex,
    fileWrite,
    stdioWrite,
    openat,
    mapping,
    yield,
    throwAndCatch,
    writeInEmptyBlock,
    latchedNaN,
    answerOfSeven,
    finishedWhileSounding
};

/** /dev/null for the standard I/O fault, opened when the program starts. */
FILE* const nullStream = std::fopen ("/dev/null", "w");

// The fault is a template argument and process selects it with if constexpr, so each instance
// contains its own fault and is otherwise a plain copy of input to output. One fault cannot hide
// behind another.
template <Fault fault>
class BrokenNode final : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "Broken";

    BrokenNode() { addPorts (audioIn, audioOut); }

    void prepare (double, int maxBlockSize) override
    {
        // The buffer is sized once and then kept. If a later prepare announces a larger block, it
        // stays too small and process has to grow it, which the case expects to see at 44100 Hz.
        if (fault == Fault::scratchSizedAtTheFirstPrepare && scratch.empty())
            scratch.resize (static_cast<std::size_t> (maxBlockSize));
    }

    int getFinishedState() override
    {
        if constexpr (fault == Fault::answerOfSeven)
            return 7;
        // finished is claimed even while process goes on copying a sounding input. cannotTell
        // claims nothing, so the other faults do not trip this check.
        return fault == Fault::finishedWhileSounding ? finished : cannotTell;
    }

    void process (const BlockContext& context) override
    {
        // An empty block has no sample 0, so even writing a zero there is a fault.
        if constexpr (fault == Fault::writeInEmptyBlock)
            if (context.numSamples == 0)
                audioOut.getWritePointer (0)[0] = 0.0f;

        // Only blocks of 17 samples are left unwritten, so the fault is found only if the contract
        // runs a block of that length.
        if constexpr (fault == Fault::staleOutput)
            if (context.numSamples == 17)
                return;

        audioOut.copyFrom (audioIn);

        // The read pointer of a silent input leads to zeros that are shared, hence the expected
        // "shared zeros". The cast is what lets the node write a 1 into them.
        if constexpr (fault == Fault::writtenZeros)
            if (audioIn.isSilent())
                const_cast<float*> (audioIn.getReadPointer (0))[0] = 1.0f;

        if constexpr (fault == Fault::allocation)
            held = std::make_unique<int> (context.numSamples);

        // This allocates once in the life of a node, so a check that left out the node's first
        // block would miss it.
        if constexpr (fault == Fault::allocationInFirstBlock)
            if (held == nullptr)
                held = std::make_unique<int> (context.numSamples);

        if constexpr (fault == Fault::scratchSizedAtTheFirstPrepare)
            if (scratch.size() < static_cast<std::size_t> (context.numSamples))
                scratch.resize (static_cast<std::size_t> (context.numSamples));

        // No other thread takes this mutex, so the lock never waits. The call alone is the fault.
        if constexpr (fault == Fault::mutex)
            const std::scoped_lock lock (mutex);

        // Descriptor -1 and a length of 0 make the call fail without writing anything, but it is
        // still made, and that is what gets counted.
        if constexpr (fault == Fault::fileWrite)
            juce::ignoreUnused (::write (-1, &latch, 0));

        if constexpr (fault == Fault::stdioWrite)
            std::fprintf (nullStream, "%d\n", context.numSamples);

        // Closed again at once, so that a long run of blocks does not use up the descriptors.
        if constexpr (fault == Fault::openat)
            ::close (::openat (AT_FDCWD, "/dev/null", O_RDONLY));

        // Unmapped at once, so that the blocks leave no memory behind.
        if constexpr (fault == Fault::mapping)
            ::munmap (::mmap (nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0), 4096);

        if constexpr (fault == Fault::yield)
            std::this_thread::yield();

        if constexpr (fault == Fault::throwAndCatch)
        {
            // The exception does not leave process and the output is already written, so only the
            // counted throw can give this fault away.
            try
            {
                throw context.numSamples;
            }
            catch (int)
            {
            }
        }

        // latch is 0 until a sample that is not finite passes. From then on it is NaN and spoils
        // each later sample, and prepare does not reset it, so finite input gives NaN as well.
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
    // The lambda holds this, so the output can ask for the current layout of the inputs. A copied
    // or moved node would leave it pointing at the old one.
    AudioOutput audioOut { ids::audioOut, [this] { return getInputsLayout(); } };
    std::unique_ptr<int> held;
    std::vector<float> scratch;
    std::mutex mutex;
    float latch = 0.0f;
};

/** Keeps a NaN it met in its state, behind an output it rightly marks silent while the input is. */
class NaNBehindSilence final : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "NaNBehindSilence";

    NaNBehindSilence() { addPorts (audioIn, audioOut); }

    void process (const BlockContext& context) override
    {
        // The state is not touched while the input is silent, so a NaN in it shows only once sound
        // returns. That is why the case expects the failure in "1 s of noise".
        if (audioIn.isSilent())
        {
            audioOut.setSilent();
            return;
        }
        for (std::size_t c = 0; c < audioOut.getNumChannels(); ++c)
            for (int s = 0; s < context.numSamples; ++s)
            {
                const auto in = audioIn.getReadPointer (c)[s];
                // Infinity minus infinity and NaN minus NaN are both NaN, so any input that is not
                // finite turns the state into NaN, and nothing turns it back.
                if (! std::isfinite (in))
                    state = in - in;
                audioOut.getWritePointer (c)[s] = in + state;
            }
    }

private:
    AudioInput audioIn { ids::audioIn };
    AudioOutput audioOut { ids::audioOut, [this] { return getInputsLayout(); } };
    float state = 0.0f;
};

/** A pass-through with a plain parameter: "size" (1 to 1024) reallocates its buffer in process when it changes,
    or "span" (0 to 1) steps a loop by 1 - span, which never ends at the upper end. */
template <bool reallocates>
class BrokenSetting final : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = reallocates ? "ReallocatingSize" : "HangingSpan";

    // The default size of 16 is the length that prepare gives the buffer, so process allocates
    // only after a change. The default span of 0.5 ends the loop after two steps.
    explicit BrokenSetting (const DataTree& tree)
        : setting (reallocates ? "size" : "span", 0.0, reallocates ? 1024.0 : 1.0, tree, reallocates ? 16.0 : 0.5)
    {
        addPorts (audioIn, audioOut);
    }

    void prepare (double, int) override { buffer.resize (16); }

    void process (const BlockContext&) override
    {
        if constexpr (reallocates)
        {
            // Growing from 16 needs operator new, while shrinking keeps the memory, so the
            // contract must try a size above 16 to see the fault.
            if (buffer.size() != static_cast<std::size_t> (setting.getValue()))
                buffer.resize (static_cast<std::size_t> (setting.getValue()));
        }
        else
        {
            // A compiler may assume that a loop without side effects ends, and drop it. The
            // volatile accesses take that freedom away, so a step of 0 really does hang.
            volatile double position = 0.0;
            while (position < 1.0)
                position = position + (1.0 - setting.getValue());
        }
        audioOut.copyFrom (audioIn);
    }

private:
    AudioInput audioIn { ids::audioIn };
    NumberParameter<double> setting;
    AudioOutput audioOut { ids::audioOut, [this] { return getInputsLayout(); } };
    std::vector<float> buffer;
};

/** A pass-through whose choice callback allocates. */
class AllocatingChoice final : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "AllocatingChoice";

    explicit AllocatingChoice (const DataTree& tree) : mode ("mode", { "slow", "fast" }, tree, "slow")
    {
        addPorts (audioIn, audioOut);
        // The allocation sits in the callback and not in process, so the contract must also count
        // calls made while a parameter change is delivered. The vector starts empty, so the first
        // change already allocates.
        mode.setCallback ([this] { choices.push_back (mode.getIndex()); });
    }

    void process (const BlockContext&) override { audioOut.copyFrom (audioIn); }

private:
    AudioInput audioIn { ids::audioIn };
    ChoiceParameterOptionalCallback<1> mode;
    AudioOutput audioOut { ids::audioOut, [this] { return getInputsLayout(); } };
    std::vector<int> choices;
};

/** The class of a bypassed node that writes zeros where the input belongs. */
class ZerosWhileBypassedBase : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "ZerosWhileBypassed";

    explicit ZerosWhileBypassedBase (const DataTree&) { addPorts (audioIn, audioOut); }

    // The class has no process of its own and is tested as BypassMixin<ZerosWhileBypassedBase>.
    // processBlock copies the input correctly, so what the case catches is the zeros written here.
    void writeBypassedOutput() { audioOut.getWriteBlock().clear(); }

protected:
    void processBlock (const BlockContext&) { audioOut.copyFrom (audioIn); }

private:
    AudioInput audioIn { ids::audioIn };
    AudioOutput audioOut { ids::audioOut, [this] { return getInputsLayout(); } };
};

/** Writes only the main input's channels, though its output follows the sidechain too. */
class MainChannelsOnly final : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "MainChannelsOnly";

    MainChannelsOnly() { addPorts (audioIn, sidechain, audioOut); }

    void process (const BlockContext&) override
    {
        // With a mono main input and a stereo sidechain, the output has two channels and only
        // channel 0 is written. With equal layouts the loop reaches all of them, so the case runs
        // with monoMainStereoOthers alone.
        for (std::size_t c = 0; c < audioIn.getNumChannels(); ++c)
            audioOut.copyChannelFrom (c, audioIn, c);
    }

private:
    AudioInput audioIn { ids::audioIn };
    AudioInput sidechain { "sidechain" };
    AudioOutput audioOut { ids::audioOut, [this] { return getInputsLayout(); } };
};

struct BrokenNodeCase
{
    const char* name;
    // googletest finds this function through the argument's type and prints the name instead of
    // the object's bytes.
    friend void PrintTo (const BrokenNodeCase& c, std::ostream* stream) { *stream << c.name; }

    NodeType type;
    // The start of the expected failure text, not the whole of it.
    std::string failedCheck;
    /** What the failure also says of where it happened, when the fault shows only there. */
    std::string where = {};
    // A fault that needs a particular layout to show replaces this list.
    std::vector<ContractLayout> layouts = { ContractLayout::mono, ContractLayout::stereo };
};

template <Fault fault>
constexpr NodeType broken() noexcept
{
    return makeNodeType<BrokenNode<fault>>();
}

// The places are matched as plain substrings. "in block 1 " ends with a space so that blocks 10 or
// 17 do not match it.
const BrokenNodeCase brokenNodeCases[] {
    { "staleOutput", broken<Fault::staleOutput>(), "unwritten output" },
    { "writtenZeros", broken<Fault::writtenZeros>(), "shared zeros" },
    { "allocation", broken<Fault::allocation>(), "realtime call: operator new" },
    { "allocationInTheFirstBlock", broken<Fault::allocationInFirstBlock>(), "realtime call: operator new",
      "in block 1 " },
    { "scratchSizedAtTheFirstPrepare", broken<Fault::scratchSizedAtTheFirstPrepare>(), "realtime call: operator new",
      "at 44100 Hz" },
    { "mutex", broken<Fault::mutex>(), "realtime call: pthread_mutex_lock" },
    { "fileWrite", broken<Fault::fileWrite>(), "realtime call: write" },
    { "stdioWrite", broken<Fault::stdioWrite>(), "realtime call: fprintf" },
    { "openat", broken<Fault::openat>(), "realtime call: openat" },
    { "mapping", broken<Fault::mapping>(), "realtime call: mmap" },
    { "yield", broken<Fault::yield>(), "realtime call: sched_yield" },
    { "throw", broken<Fault::throwAndCatch>(), "realtime call: __cxa_throw" },
    { "writeInEmptyBlock", broken<Fault::writeInEmptyBlock>(), "empty block" },
    { "latchedNaN", broken<Fault::latchedNaN>(), "not finite" },
    { "nanBehindSilence", makeNodeType<NaNBehindSilence>(), "not finite", "1 s of noise" },
    { "answerOfSeven", broken<Fault::answerOfSeven>(), "finished state" },
    { "finishedWhileSounding", broken<Fault::finishedWhileSounding>(), "finished state" },
    { "reallocatingParameterChange", makeNodeType<BrokenSetting<true>>(), "realtime call: operator new",
      "(parameter extremes: size" },
    { "allocatingChoiceCallback", makeNodeType<AllocatingChoice>(), "realtime call: operator new",
      "(parameter extremes: mode" },
    { "zerosWhileBypassed", makeNodeType<BypassMixin<ZerosWhileBypassedBase>>(), "bypassed output" },
    { "mainChannelsOnly",
      makeNodeType<MainChannelsOnly>(),
      "unwritten output",
      "",
      { ContractLayout::monoMainStereoOthers } },
};

class BrokenNodeContract : public ::testing::TestWithParam<BrokenNodeCase>
{
};

TEST_P (BrokenNodeContract, FailsNamingTheCheck)
{
    // Where the counter does not see mappings, the mmap fault cannot be reported. GTEST_SKIP
    // leaves the test here, before the loop.
    if (GetParam().failedCheck == "realtime call: mmap" && ! test::ScopedRealtimeCallCounter::countsMappings)
        GTEST_SKIP() << "the sanitizers' mappings are not counted";
    for (const auto layout : GetParam().layouts)
    {
        const auto failure = checkNodeContract (NodeContractCase { GetParam().type, layout });
        // A fault that went unnoticed gives an empty text, which does not start with the check's
        // name and so fails here.
        EXPECT_TRUE (failure.starts_with (GetParam().failedCheck)) << failure;
        EXPECT_NE (failure.find (GetParam().where), std::string::npos) << failure;
    }
}

INSTANTIATE_TEST_SUITE_P (Faults, BrokenNodeContract, ::testing::ValuesIn (brokenNodeCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// A block that never ends is reported, naming the case and the check, rather than waited for.
TEST (NodeContractDeathTest, AHangEndsTheProgramNamingTheCaseAndTheCheck)
{
    // In this style the child process starts the executable anew instead of carrying on from a
    // fork, which suits a program that may have other threads.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    NodeContractCase hanging (makeNodeType<BrokenSetting<false>>());
    // The expected text repeats this limit as 0.5 s, so the two must change together.
    hanging.timeLimit = std::chrono::milliseconds (500);
    // The text is a regular expression, so the parentheses and the plus of 1e+30 are escaped. The
    // block's number is left open, while the case, the rate and the parameter's value must match.
    EXPECT_EXIT (checkNodeContract (hanging), ::testing::ExitedWithCode (EXIT_FAILURE),
                 "NodeContract: HangingSpan \\(mono\\) still running after 0.5 s in block [0-9]+ at 48000 Hz "
                 "\\(parameter extremes: span = 1e\\+30\\)");
}

/** Builds a table of sines once per process, in its first block: the kind of one-time work that is not the node's. */
class StaticTable final : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "StaticTable";

    StaticTable() { addPorts (audioIn, audioOut); }

    void process (const BlockContext&) override
    {
        // A static local is built when control first reaches it and is then shared by all nodes of
        // the class, so later nodes find it ready and allocate nothing.
        static const std::vector<float> table (64, 1.0f);
        audioOut.copyFrom (audioIn);
        // The factor is 1, so the table is used without changing the sample.
        audioOut.getWritePointer (0)[0] *= table[0];
    }

private:
    AudioInput audioIn { ids::audioIn };
    AudioOutput audioOut { ids::audioOut, [this] { return getInputsLayout(); } };
};

// Static initialisation happens in the uncounted first block of another node of the type.
TEST (NodeContract, OneTimeStaticInitialisationIsNotTheNodesFault)
{
    EXPECT_EQ (checkNodeContract (NodeContractCase { makeNodeType<StaticTable>() }), "");
}

// A type-name holding characters that test names refuse ("SVF::...") still
// names its cases: gtest stops the whole executable on an invalid name.
TEST (NodeContractCaseName, KeepsOnlyWhatTestNamesAllow)
{
    // The three rows show the rules: colons are dropped, the space in "inner filter" becomes an
    // underscore, and the layout's name comes last.
    for (const auto& [typeName, layout, configuration, expected] :
         { std::tuple { "PassThru", ContractLayout::mono, "", "PassThru_mono" },
           { "SVF::MultiModeFilter", ContractLayout::stereo, "", "SVFMultiModeFilter_stereo" },
           { "FixedSampleRate", ContractLayout::monoMainStereoOthers, "inner filter",
             "FixedSampleRate_inner_filter_mono_main_stereo_others" } })
    {
        // The null member is enough because this case is only named and never run.
        NodeContractCase contractCase (NodeType { getNodeTypeHash (typeName), nullptr, typeName }, layout);
        contractCase.configuration = configuration;
        const ::testing::TestParamInfo<NodeContractCase> info (contractCase, 0);
        EXPECT_EQ (nodeContractCaseName (info), expected);
    }
}
} // namespace
