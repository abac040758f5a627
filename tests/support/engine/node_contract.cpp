/*
 * Drives one node type through a fixed series of blocks and returns the first broken rule as text,
 * or an empty string when the rules hold. After a warm-up, a rig is prepared for each format in
 * turn and taken through the same phases. The phases send their blocks through one method, which
 * feeds the rig, processes on a separate thread under a deadline and applies the checks common to
 * all blocks; a phase then adds its own comparisons. A second, identical rig runs alongside until
 * the empty-block phase of the first format has used it up.
 */
#include "tests/support/engine/node_contract_check.h"

#include "tests/support/engine/node_contract_rig.h"
#include "tests/support/engine/processing_thread.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <span>

namespace tolvin::test
{
namespace
{
    using Feed = NodeContractRig::Feed;
    using Format = NodeContractRig::Format;
    using Clock = std::chrono::steady_clock;

    // The block tables below belong to these entries by position, and firstBlocks tells them apart
    // by address, so a new format needs a table and a choice there.
    constexpr Format formats[] { { 48000.0, 64 }, { 44100.0, NodeContractRig::largestBlock } };

    // Each format's first blocks: the longest, 1, 0 and primes; the fourth is
    // silent, every third bypassed, and the sixth follows a reset.
    constexpr int firstBlocksAt48000[] { 64, 1, 0, 17, 64, 31, 2, 64, 13, 0, 64, 7 };
    constexpr int firstBlocksAt44100[] { 512, 1, 0, 257, 512, 127, 3, 509, 512, 61, 0, 512 };
    // Counted from 0, so block 5 is both reset and bypassed, as 5 % 3 is 2.
    constexpr std::size_t silentBlock = 3, resetBlock = 5;

    // The first block brings the new value and the second runs on with it.
    constexpr int blocksPerSetting = 2;
    constexpr int bypassedBlocks = 4;
    constexpr const char* bypassPhase = "bypass";

    std::string nameOf (const Port& port)
    {
        return port.getName().toString().toStdString();
    }

    /** A number as the shortest text that reads back, anything else as its text. */
    std::string textOf (const juce::var& value)
    {
        if (value.isDouble() || value.isInt() || value.isInt64())
            return fmt::format ("{}", static_cast<double> (value));
        return value.toString().toStdString();
    }

    /** A property change asked of the node's tree, found there for each rig. */
    struct ChangeRequest
    {
        // Held by name and not as a tree node, because the rig and its twin each have a tree of
        // their own; resolve looks the name up in each.
        juce::String parameter;
        juce::var value;
    };

    /** One run of the contract over one case. */
    class ContractRun
    {
    public:
        // The clock starts here, so the time limit covers the whole run, warm-up and both formats
        // included, and not a single block.
        explicit ContractRun (const NodeContractCase& c) : contractCase (c), deadline (Clock::now() + c.timeLimit) {}

        std::string check()
        {
            // Also the place where a missing node is reported; the later phases use the node
            // without asking again.
            if (auto failure = warmUp(); ! failure.empty())
                return failure;

            // Both are built from the same case and get the same blocks, so that any later
            // difference comes from the one block the twin is spared.
            rig = std::make_unique<NodeContractRig> (contractCase);
            twin = std::make_unique<NodeContractRig> (contractCase);
            for (const auto& each : formats)
            {
                // Set before the phases run, since they take the block size from it and failure
                // texts the sample rate.
                format = &each;
                // A prepare, like a reset, restarts the node: a held note may trigger it anew.
                finishedBefore = false;
                rig->prepare (each);
                if (twin != nullptr)
                    twin->prepare (each);

                using Phase = std::string (ContractRun::*)();
                // The order matters: a phase puts parameters and bypass back before the next one
                // starts, and recovery, which feeds NaN, comes last so that only a new prepare
                // follows it.
                for (const Phase phaseCheck :
                     { &ContractRun::firstBlocks, &ContractRun::emptyBlock, &ContractRun::parameterExtremes,
                       &ContractRun::bypass, &ContractRun::recovery })
                    if (auto failure = (this->*phaseCheck)(); ! failure.empty())
                        return failure;
            }
            return {};
        }

    private:
        // One node of the type processes one block first: one-time static initialisation is not the node's fault.
        std::string warmUp()
        {
            NodeContractRig first (contractCase);
            if (first.node == nullptr)
                return "creation: no node made from the case's tree";
            first.prepare (formats[0]);
            first.feed (formats[0].maxBlockSize, Feed::noise);
            phase = "warm-up";
            // Calls the rig directly and not through block, so this block is neither checked nor
            // counted in the block numbers of failure texts.
            runOrEnd ([&] { first.processBlock (formats[0].maxBlockSize, {}, false); });
            return {};
        }

        std::string firstBlocks()
        {
            // Compares addresses, which works because format points into the formats array itself.
            const std::span<const int> lengths = format == &formats[0] ? std::span<const int> (firstBlocksAt48000)
                                                                       : std::span<const int> (firstBlocksAt44100);
            phase = "first blocks";
            for (std::size_t i = 0; i < lengths.size(); ++i)
            {
                const auto feed = i == silentBlock ? Feed::silence : Feed::noise;
                // Bypass is requested on for blocks 2, 5, 8 and 11 and off for the others, so it
                // switches in both directions, once with a block of 0 samples.
                if (auto failure = block (lengths[i], feed, 0.0f, bypassChange (i % 3 == 2), i == resetBlock);
                    ! failure.empty())
                    return failure;
            }
            // The last block of the table was bypassed, so one more block of full length switches
            // bypass off for the next phase.
            return block (lengths.front(), Feed::noise, 0.0f, bypassChange (false));
        }

        // A block of 0 samples between two blocks, which a twin processes without it.
        std::string emptyBlock()
        {
            // The twin is gone after the first format, so for the second one this phase does
            // nothing.
            if (twin == nullptr)
                return {};

            phase = "empty block";
            // Taking the twin out of the member makes block leave it alone, so that only the rig
            // gets the empty block.
            auto skipping = std::move (twin);
            if (auto failure = block (0, Feed::noise); ! failure.empty())
                return failure;
            // The common checks look at no sample when the length is 0, so the whole longest block
            // is searched here: a node that writes even one sample has ignored the length.
            for (auto* output : rig->getOutputs())
                for (std::size_t c = 0; c < output->getNumChannels(); ++c)
                    for (int s = 0; s < format->maxBlockSize; ++s)
                        if (output->getWritePointer (c)[s] != TestGraph::stalePattern)
                            return "empty block: " + nameOf (*output) + " written" + where();

            // Back in place, the twin gets the next block with the same arguments as the rig.
            twin = std::move (skipping);
            if (auto failure = block (format->maxBlockSize, Feed::noise); ! failure.empty())
                return failure;
            const auto& outputs = rig->getOutputs();
            const auto& twinOutputs = twin->getOutputs();
            // The comparison is exact: any state that the empty block moved on, such as a phase or
            // a smoothed value, shows up as soon as it changes one sample.
            for (std::size_t o = 0; o < outputs.size(); ++o)
                for (std::size_t c = 0; c < outputs[o]->getNumChannels(); ++c)
                    for (int s = 0; s < format->maxBlockSize; ++s)
                        if (outputs[o]->getReadPointer (c)[s] != twinOutputs[o]->getReadPointer (c)[s])
                            return "empty block: " + nameOf (*outputs[o])
                                   + " differs afterwards from a twin that skipped it" + where();
            // Ends the twin's part; from here on block runs the rig alone.
            twin.reset();
            return {};
        }

        // Every parameter at +1e30, -1e30 and each exposed value, then back to its value.
        std::string parameterExtremes()
        {
            for (const auto& sweep : rig->getParameterSweeps())
            {
                // Read before the first change, as the sweep overwrites it and the last block of
                // the sweep puts it back.
                const auto original = rig->hold (sweep.child.getProperty (ids::value));
                for (const auto& value : sweep.values)
                {
                    phase = "parameter extremes: " + sweep.name.toStdString() + " = " + textOf (value);
                    // With b = 0 the change is sent, with b = 1 no change is, so a fault that
                    // appears only once the value has settled is met as well.
                    for (int b = 0; b < blocksPerSetting; ++b)
                        if (auto failure =
                                blockWithFiniteOutputs (b == 0 ? std::vector<ChangeRequest> { { sweep.name, value } }
                                                               : std::vector<ChangeRequest> {});
                            ! failure.empty())
                            return failure;
                }
                phase = "parameter extremes: " + sweep.name.toStdString() + " restored";
                // Goes through block alone, so finite output is not asked of the block that
                // restores the value.
                if (auto failure = block (format->maxBlockSize, Feed::noise, 0.0f, { { sweep.name, original } });
                    ! failure.empty())
                    return failure;
            }
            return {};
        }

        std::string bypass()
        {
            if (! rig->getBypass().isValid())
                return {};

            // block compares this text to decide whether the modulation sources are fed, so adding
            // to it here would turn them on again.
            phase = bypassPhase;
            // The history's length before the first bypassed block is the index of the first
            // bypassed input sample.
            const auto start = rig->getMainInputHistory()[0].size();
            for (int b = 0; b < bypassedBlocks; ++b)
            {
                // Has to be read before block, which appends its input to the history. With 64
                // samples a block the four starts lie 0, 64, 128 and 192 after the bypass start.
                const auto blockStart = rig->getMainInputHistory()[0].size();
                const auto changes = b == 0 ? bypassChange (true) : std::vector<ChangeRequest> {};
                if (auto failure = block (format->maxBlockSize, Feed::noise, 0.0f, changes); ! failure.empty())
                    return failure;
                if (auto failure = checkBypassedBlock (start, blockStart); ! failure.empty())
                    return failure;
            }
            // Switches bypass off again, so that recovery tests the node at work and not its
            // bypass path.
            return block (format->maxBlockSize, Feed::noise, 0.0f, bypassChange (false));
        }

        // NaN, +Inf and -Inf on every input, 1 s of silence, then 1 s of noise that must come out finite.
        std::string recovery()
        {
            phase = "not finite: after NaN and infinite input";
            constexpr auto infinity = std::numeric_limits<float>::infinity();
            // Only the common checks apply to these three blocks; the output may be NaN or
            // infinite until the silence is over.
            for (const auto value : { std::numeric_limits<float>::quiet_NaN(), infinity, -infinity })
                if (auto failure = block (format->maxBlockSize, Feed::constant, value); ! failure.empty())
                    return failure;

            // No events from here on: the pattern's 1e30 values may pass through
            // a control node, which the bound below would take for a fault.
            const juce::ScopedValueSetter<bool> noEvents (eventsFed, false);
            // Rounded up so that at least a full second passes: 48000 / 64 gives 750 blocks.
            const auto blocksInOneSecond = static_cast<int> (std::ceil (format->sampleRate / format->maxBlockSize));
            phase = "not finite: 1 s of silence after NaN and infinite input";
            for (int b = 0; b < blocksInOneSecond; ++b)
                if (auto failure = block (format->maxBlockSize, Feed::silence); ! failure.empty())
                    return failure;

            phase = "not finite: 1 s of noise after NaN and infinite input and 1 s of silence";
            for (int b = 0; b < blocksInOneSecond; ++b)
            {
                if (auto failure = block (format->maxBlockSize, Feed::noise); ! failure.empty())
                    return failure;
                // Stricter than finiteness: a filter that stays finite but has blown up fails on
                // the case's own bound.
                if (auto failure = checkFinite (contractCase.loudestAfterRecovery); ! failure.empty())
                    return failure;
            }
            return {};
        }

        std::vector<ChangeRequest> bypassChange (bool bypassed) const
        {
            // A node without a bypass gets an empty list, so callers need not ask first.
            if (! rig->getBypass().isValid())
                return {};
            return { { ids::bypass.toString(), bypassed ? 1.0 : 0.0 } };
        }

        std::string blockWithFiniteOutputs (const std::vector<ChangeRequest>& changes)
        {
            if (auto failure = block (format->maxBlockSize, Feed::noise, 0.0f, changes); ! failure.empty())
                return failure;
            // With infinity as the bound only finiteness counts, so an output of 1e30 passes while
            // a parameter is at its extreme.
            return checkFinite (std::numeric_limits<float>::infinity());
        }

        /** One block of the rig, and of the twin beside it while there is one,
            with the block's checks; the failure, or empty. */
        std::string block (int numSamples, Feed feed, float constant = 0.0f,
                           const std::vector<ChangeRequest>& requests = {}, bool resetFirst = false)
        {
            // While bypassed the modulation sources are quiet, so that the bypass's own one decides nothing.
            const bool modulated = phase != bypassPhase;
            // Raised before the work, so the first block is number 1 and a block that hangs is
            // named by its own number. The count runs on across formats.
            ++blockIndex;
            // Kept for the checks that run after this method has returned.
            blockLength = numSamples;
            // A reset starts the node again, so an earlier answer of finished no longer obliges it
            // to be quiet.
            if (resetFirst)
                finishedBefore = false;
            // Resolved here and not within the task, which keeps the tree lookups off the
            // processing thread.
            const auto rigChanges = resolve (*rig, requests);
            rig->feed (numSamples, feed, constant, modulated, eventsFed);
            std::vector<NodeContractRig::Change> twinChanges;
            if (twin != nullptr)
            {
                twinChanges = resolve (*twin, requests);
                twin->feed (numSamples, feed, constant, modulated, eventsFed);
            }

            // Rig and twin share one task, which refers to this method's local variables; they
            // must stay alive until it has ended.
            runOrEnd (
                [&]
                {
                    rig->processBlock (numSamples, rigChanges, resetFirst);
                    if (twin != nullptr)
                        twin->processBlock (numSamples, twinChanges, resetFirst);
                });
            // Comes after processing and for the rig only; the bypass check reads the delayed
            // input from this history.
            rig->recordMainInput (numSamples);
            return checkBlock (numSamples);
        }

        std::string checkBlock (int numSamples)
        {
            // An output flagged silent may be left unwritten; any other one must have replaced the
            // stale pattern in each sample of the block.
            for (auto* output : rig->getOutputs())
                if (! output->isSilent())
                    for (std::size_t c = 0; c < output->getNumChannels(); ++c)
                        for (int s = 0; s < numSamples; ++s)
                            if (output->getWritePointer (c)[s] == TestGraph::stalePattern)
                                return "unwritten output: " + nameOf (*output) + " channel " + std::to_string (c)
                                       + " sample " + std::to_string (s) + where();

            for (const auto* output : rig->getEventOutputs())
                if (const auto* events = output->getEvents())
                    if (auto failure = checkEventTimes (*events, numSamples); ! failure.empty())
                        return "events output: " + nameOf (*output) + " " + failure + where();

            // The graph's zeros are shared, so a node that writes to them would put sound into
            // whatever else reads them.
            const auto& zeros = rig->graph.getZeros();
            if (std::any_of (zeros.begin(), zeros.end(), [] (float sample) { return sample != 0.0f; }))
                return "shared zeros: written" + where();

            // Only the rig's calls are judged, not the twin's.
            if (rig->realtimeCalls > 0)
                return "realtime call: " + std::string (rig->firstRealtimeCall) + where();

            const auto state = rig->finishedState;
            if (state != AudioProcessorNode::finished && state != AudioProcessorNode::stillSounding
                && state != AudioProcessorNode::cannotTell)
                return "finished state: answered " + std::to_string (state) + where();

            // An answer of finished binds its own block and the next one. If block 7 answers
            // finished and block 8 still sounding, both must be quiet and block 9 may sound. The
            // old flag has to be read before the next line replaces it.
            const bool mustBeQuiet = state == AudioProcessorNode::finished || finishedBefore;
            finishedBefore = state == AudioProcessorNode::finished;
            if (mustBeQuiet)
                if (const auto* sounding = findSoundingOutput (numSamples))
                    return "finished state: " + nameOf (*sounding) + " sounds in a block of a finished node" + where();
            return {};
        }

        // Returns the first output that is not flagged silent and has a sample other than zero, or
        // null. NaN differs from zero and so counts as sounding.
        const AudioOutput* findSoundingOutput (int numSamples) const
        {
            for (const auto* output : rig->getOutputs())
                if (! output->isSilent())
                    for (std::size_t c = 0; c < output->getNumChannels(); ++c)
                        for (int s = 0; s < numSamples; ++s)
                            if (output->getReadPointer (c)[s] != 0.0f)
                                return output;
            return nullptr;
        }

        std::string checkFinite (float loudest) const
        {
            // NaN compares false with any bound, so it takes the separate isfinite test to catch
            // it. A sample exactly at the bound fails too.
            for (const auto* output : rig->getOutputs())
                for (std::size_t c = 0; c < output->getNumChannels(); ++c)
                    for (int s = 0; s < blockLength; ++s)
                        if (const auto sample = output->getReadPointer (c)[s];
                            ! std::isfinite (sample) || std::abs (sample) >= loudest)
                            return "not finite: " + nameOf (*output) + " channel " + std::to_string (c) + " sample "
                                   + std::to_string (s) + " is " + fmt::format ("{}", sample) + where();
            return {};
        }

        // From the latency's length into the bypass on, the main output is the input that long ago.
        std::string checkBypassedBlock (std::size_t bypassStart, std::size_t blockStart) const
        {
            // Gain outputs must be at 1 from the first bypassed sample on, without the wait for
            // the latency that the main output gets.
            for (const auto* output : rig->getOutputs())
                if (output->getName() == ids::gainOut)
                    for (std::size_t c = 0; c < output->getNumChannels(); ++c)
                        for (int s = 0; s < blockLength; ++s)
                            if (output->getReadPointer (c)[s] != 1.0f)
                                return "bypassed output: " + nameOf (*output) + " channel " + std::to_string (c)
                                       + " sample " + std::to_string (s) + " is not 1" + where();

            const auto* main = rig->node->getMainOutput();
            if (main == nullptr)
                return {};
            switch (contractCase.bypassedOutput)
            {
                case BypassedOutput::silence:
                    // Asks for the silent flag itself; a buffer full of zeros is not enough for
                    // this kind of case.
                    return main->isSilent() ? std::string()
                                            : "bypassed output: " + nameOf (*main) + " not silent" + where();
                case BypassedOutput::zeros:
                    return findSoundingOutput (blockLength) != main
                               ? std::string()
                               : "bypassed output: " + nameOf (*main) + " not zeros" + where();
                case BypassedOutput::delayedInput:
                case BypassedOutput::wrappedInput: break;
            }

            // A negative latency counts as 0, since the cast to an unsigned type would turn it
            // into a huge delay.
            const auto latency = static_cast<std::size_t> (std::max (0, rig->node->getLatency()));
            const auto& history = rig->getMainInputHistory();
            for (std::size_t c = 0; c < main->getNumChannels(); ++c)
                for (int s = 0; s < blockLength; ++s)
                {
                    const auto at = blockStart + static_cast<std::size_t> (s);
                    // With a latency of 10 and a bypass that starts at sample 1000, samples 1000
                    // to 1009 are skipped and sample 1010 is compared with input 1000. The skip
                    // also keeps the subtraction below from going under zero.
                    if (at < bypassStart + latency)
                        continue;
                    const auto channels = rig->getMainInputChannels();
                    // The test for channels guards the remainder below against division by zero.
                    const auto wrapped = contractCase.bypassedOutput == BypassedOutput::wrappedInput && channels > 0;
                    // With a mono input and a stereo output, output channel 1 is expected to
                    // repeat input channel 0 when wrapped (1 % 1 = 0), and to be zero otherwise.
                    const auto expected = c < channels ? history[c][at - latency]
                                          : wrapped    ? history[c % channels][at - latency]
                                                       : 0.0f;
                    // Compared exactly, so a bypass that scales or filters the signal even
                    // slightly fails.
                    if (const auto sample = main->getReadPointer (c)[s]; sample != expected)
                        return "bypassed output: " + nameOf (*main) + " channel " + std::to_string (c) + " sample "
                               + std::to_string (s) + " is " + fmt::format ("{}", sample)
                               + " where the main input delayed by " + std::to_string (latency) + " samples is "
                               + fmt::format ("{}", expected) + where();
                }
            return {};
        }

        // The values are held by the same rig whose tree receives them, so the lists of rig and
        // twin are not interchangeable.
        static std::vector<NodeContractRig::Change> resolve (NodeContractRig& target,
                                                             const std::vector<ChangeRequest>& requests)
        {
            std::vector<NodeContractRig::Change> changes;
            for (const auto& request : requests)
                changes.push_back ({ target.tree.getChildWithProperty (ids::objectName, request.parameter), ids::value,
                                     target.hold (request.value) });
            return changes;
        }

        // A block that outlives the case's time limit ends the program, naming the case and the check.
        void runOrEnd (const std::function<void()>& task)
        {
            if (processing.run (task, deadline))
                return;
            std::fprintf (stderr, "NodeContract: %s still running after %g s%s\n", describe (contractCase).c_str(),
                          std::chrono::duration<double> (contractCase.timeLimit).count(), where().c_str());
            // _Exit need not flush open streams, so the message is pushed out first.
            std::fflush (stderr);
            // Leaving by a return or an exception would destroy the rigs while the task may still
            // be using them; _Exit runs no destructors.
            std::_Exit (EXIT_FAILURE);
        }

        std::string where() const
        {
            return " in block " + std::to_string (blockIndex) + " at " + fmt::format ("{}", format->sampleRate)
                   + " Hz (" + phase + ")";
        }

        // A reference, so the case must outlive the run; checkNodeContract meets this by finishing
        // the run within its own call.
        const NodeContractCase& contractCase;
        const Clock::time_point deadline;
        ProcessingThread processing;
        std::unique_ptr<NodeContractRig> rig, twin;
        // Points at the first format from the start, because a warm-up that runs out of time
        // already needs it for its message.
        const Format* format = &formats[0];
        std::string phase;
        int blockIndex = 0;
        int blockLength = 0;
        // Whether the block before answered finished; cleared by a prepare or a reset.
        bool finishedBefore = false;
        bool eventsFed = true;
    };
} // namespace

std::string checkNodeContract (const NodeContractCase& contractCase)
{
    return ContractRun (contractCase).check();
}

bool isLayoutMeaningful (const NodeContractCase& contractCase)
{
    // These two layouts are accepted without building a rig; for the others one is made just to
    // ask its node for inputs besides the main one.
    if (contractCase.layout == ContractLayout::mono || contractCase.layout == ContractLayout::stereo)
        return true;
    const NodeContractRig rig (contractCase);
    return rig.node != nullptr && ! rig.node->getFurtherInputs().empty();
}
} // namespace tolvin::test
