/*
 * Renders a driver's block on the processing thread. The read scope holds the current generation
 * for the whole call; the main tree's changes go into the copy once, and then the block is cut
 * into pieces of the prepared length. For each piece the inputs, events and destinations are set
 * on the graph's terminals before the graph runs, since its process call is given nothing but the
 * time context.
 */
#include "engine/audio_engine.h"

#include <algorithm>

namespace tolvin
{
namespace
{
    /** The context of the piece of the block that starts offset samples in and lasts length samples. */
    BlockContext makePieceContext (const BlockContext& block, int offset, int length, double sampleRate)
    {
        auto piece = block;
        piece.numSamples = length;
        piece.timeInSamples += offset;
        // At 48000 Hz and 120 bpm, an offset of 128 adds about 0.00267 seconds and 0.00533 quarter
        // notes. Without a rate, only the sample position moves on.
        if (sampleRate > 0.0)
        {
            const auto seconds = offset / sampleRate;
            piece.timeInSeconds += seconds;
            piece.ppqPosition += seconds * block.bpm / 60.0;
        }
        return piece;
    }
} // namespace

void AudioEngine::processBlock (const BlockContext& context, std::span<const juce::dsp::AudioBlock<const float>> inputs,
                                std::span<const juce::dsp::AudioBlock<float>> outputs,
                                std::span<const EventQueue> events)
{
    const RealtimeExchange<AudioEngineGeneration>::ScopedRead read (generations);
    auto* generation = read.get();
    if (generation == nullptr || ! generation->isPlayable())
    {
        for (const auto& output : outputs)
            output.clear();
        idleResetTimer.countBlock();
        return;
    }

    generation->mirror->queueToB().processPendingMessages();

    const auto& timing = generation->environment->getTiming();
    const auto pieceLength = std::max (1, timing.maxBlockSize);
    // Taken from the generation, not the engine: the message thread may have stored a newer layout
    // while this graph still plays.
    const auto& busLayout = generation->busLayout;
    auto& io = *generation->io;
    auto& terminal = *io.getTerminal();
    const auto& injected = io.getInjectedInputs();
    const auto& injectedEvents = io.getInjectedEvents();
    const auto numOutputs = terminal.getOutputs().size();

    // 300 samples with a prepared length of 128 give pieces of 128, 128 and 44.
    for (int offset = 0; offset < context.numSamples; offset += pieceLength)
    {
        const auto length = std::min (pieceLength, context.numSamples - offset);
        const auto start = static_cast<std::size_t> (offset), samples = static_cast<std::size_t> (length);

        // The graph took the buses in layout order, skipping those it refused.
        std::size_t next = 0;
        // If the graph refused the second of three buses, next stays put for it, and the third bus
        // still reads inputs[2].
        for (std::size_t bus = 0; bus < busLayout.audioInputs.size() && next < injected.size(); ++bus)
        {
            if (! (injected[next].bus == busLayout.audioInputs[bus]))
                continue;

            std::optional<juce::dsp::AudioBlock<const float>> block;
            if (bus < inputs.size() && inputs[bus].getNumChannels() > 0)
                block = inputs[bus].getSubBlock (start, samples);
            // Set even when empty, so that the node does not go on with the block of an earlier
            // piece.
            injected[next++].node->setExternalInput (block);
        }

        for (auto* producer : generation->graph.getEventProducers())
            producer->clearOutputEvents();

        // The graph took the event inputs in layout order too.
        std::uint64_t dropped = 0;
        next = 0;
        for (std::size_t input = 0; input < busLayout.eventInputNames.size() && next < injectedEvents.size(); ++input)
        {
            if (injectedEvents[next].name != busLayout.eventInputNames[input])
                continue;
            if (input < events.size())
                dropped += injectedEvents[next].node->injectPiece (events[input], offset, length, context.numSamples);
            ++next;
        }
        if (dropped > 0)
            generation->environment->countDroppedEvents (dropped);

        // A bus without a block from the driver gets an empty one, which replaces the destination
        // set for an earlier piece.
        for (std::size_t bus = 0; bus < numOutputs; ++bus)
            terminal.setDestination (bus, bus < outputs.size() ? outputs[bus].getSubBlock (start, samples)
                                                               : juce::dsp::AudioBlock<float>());

        generation->graph.process (makePieceContext (context, offset, length, timing.sampleRate));
        idleResetTimer.countBlock();
    }
}
} // namespace tolvin
