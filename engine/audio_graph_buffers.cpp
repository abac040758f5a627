/*
 * Decides which ports can share sample memory, then hands each port its part of the pool.
 * makeBufferPlan walks the processing order once to note where buffers are taken and last read,
 * and a second time to give out indices, reusing those already returned. allocatePool must run
 * before assignBuffers, and every index in the plan must be below poolBufferCount.
 */
#include "engine/audio_graph.h"

#include <algorithm>

namespace tolvin
{
namespace
{
    /** The ports that take a buffer at one position of the order, and those that give theirs back after it. */
    struct PositionUse
    {
        std::vector<PortWithBuffer*> needs;
        std::vector<PortWithBuffer*> frees;
    };

    /** Where each output is used for the last time, outputs in the order they were met. */
    class LastUses
    {
    public:
        /** An output's own position: the first use. */
        void write (AudioOutput& output, std::size_t position)
        {
            const auto [entry, added] = indices.try_emplace (&output, uses.size());
            if (added)
                uses.emplace_back (&output, position);
            else
                uses[entry->second].second = position;
        }

        /** A later read of outputs already met; a node reading its own output reads before it writes. */
        template <typename ConnectionTag>
        void read (const DestinationInterface<ConnectionTag>& destination, std::size_t position)
        {
            // An output not met yet is skipped: its node comes later or is this one, so its own
            // write will set the position.
            for (const auto* source : destination.getSources())
                if (const auto entry = indices.find (source); entry != indices.end())
                    uses[entry->second].second = position;
        }

        const std::vector<std::pair<AudioOutput*, std::size_t>>& get() const noexcept { return uses; }

    private:
        std::unordered_map<const AudioOutput*, std::size_t> indices;
        std::vector<std::pair<AudioOutput*, std::size_t>> uses;
    };
} // namespace

AudioGraph::BufferPlan AudioGraph::makeBufferPlan (const ProcessingState& processingState)
{
    BufferPlan result;
    std::vector<PositionUse> positions (processingState.order.size());
    LastUses lastUses;

    for (std::size_t i = 0; i < processingState.order.size(); ++i)
    {
        for (auto* port : processingState.order[i]->getPorts())
        {
            if (auto* input = dynamic_cast<AudioInput*> (port))
            {
                // Only an input that has connections but no direct source takes a buffer of its
                // own, and it needs it at this position alone. The others get the silent index
                // here.
                if (input->getDirectSource() == nullptr && input->hasConnection())
                {
                    positions[i].needs.push_back (input);
                    positions[i].frees.push_back (input);
                }
                else
                {
                    result.buffers[input] = BufferPlan::silentIndex;
                }
                // Recorded for direct sources too, since the output's buffer must not be reused
                // before this node has read it.
                lastUses.read (*input, i);
            }
            else if (auto* parameter = dynamic_cast<ModParameter*> (port))
            {
                lastUses.read (*parameter, i);
            }
            else if (auto* output = dynamic_cast<AudioOutput*> (port))
            {
                positions[i].needs.push_back (output);
                lastUses.write (*output, i);
            }
        }
    }

    for (const auto& [output, position] : lastUses.get())
        if (position < positions.size())
            positions[position].frees.push_back (output);

    std::vector<std::uint64_t> freeBuffers;
    // Index 0 is the silent buffer, so numbering starts at 1, and the final value is also the
    // count with the silent one included.
    std::uint64_t counter = 1;
    for (const auto& position : positions)
    {
        // In a chain A, B, C with direct inputs, A's output takes 1 and B's takes 2, as 1 is still
        // being read. After B, 1 is returned and C's output takes it, so bufferCount ends at 3.
        for (auto* port : position.needs)
        {
            if (freeBuffers.empty())
            {
                result.buffers[port] = counter++;
            }
            else
            {
                result.buffers[port] = freeBuffers.back();
                freeBuffers.pop_back();
            }
        }

        // Returned only after all needs of this position are met, so a node's output never gets
        // the buffer that one of its inputs is read from.
        for (auto* port : position.frees)
            freeBuffers.push_back (result.buffers[port]);
    }

    result.bufferCount = counter;
    return result;
}

void AudioGraph::allocatePool()
{
    // The factor 2 is for the two channels of each buffer.
    pool = std::make_unique<float[]> (poolBlockSize * poolBufferCount * 2);
}

void AudioGraph::assignBuffers()
{
    // With a block size of 512, buffer 3 starts at sample 3072 and its second channel at 3584.
    const auto bufferStart = [this] (std::uint64_t index) { return pool.get() + index * 2 * poolBlockSize; };
    const auto clearBuffer = [&] (std::uint64_t index) { std::fill_n (bufferStart (index), 2 * poolBlockSize, 0.0f); };

    float* const silent = bufferStart (BufferPlan::silentIndex);
    clearBuffer (BufferPlan::silentIndex);

    for (const auto& [port, index] : plan.buffers)
    {
        clearBuffer (index);
        float* const channel0 = bufferStart (index);
        port->assignBuffer (channel0, channel0 + poolBlockSize, silent, silent + poolBlockSize, poolBlockSize);
    }
}
} // namespace tolvin
