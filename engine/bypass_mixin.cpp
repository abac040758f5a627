/*
 * Writes the default output of a bypassed block, first to the main output and then to the further
 * ones. Each port gets exactly one treatment: ones, a copy of the main input, or the silent mark.
 */
#include "engine/bypass_mixin.h"

#include <algorithm>

namespace tolvin::detail
{
namespace
{
    void passThrough (const AudioInput* input, AudioOutput& output) noexcept
    {
        // A null input counts as zero channels, so every output channel is zeroed. With a mono
        // input and a stereo output, channel 0 is copied and channel 1 zeroed.
        const auto inputChannels = input != nullptr ? input->getNumChannels() : 0;

        // Channel c from channel c: a channel the input lacks is silence, not a copy of another one.
        for (std::size_t c = 0; c < output.getNumChannels(); ++c)
        {
            if (c < inputChannels)
                output.copyChannelFrom (c, *input, c);
            else
                std::fill_n (output.getWritePointer (c), output.getNumSamples(), 0.0f);
        }
    }

    void fillWithUnity (AudioOutput& output) noexcept
    {
        for (std::size_t c = 0; c < output.getNumChannels(); ++c)
            std::fill_n (output.getWritePointer (c), output.getNumSamples(), 1.0f);
    }

    void writeOutput (AudioProcessorNode& node, AudioOutput& output) noexcept
    {
        // The name is tested first, so a main output called "gainOut" holds ones, not audio.
        if (output.getName() == ids::gainOut)
            fillWithUnity (output);
        else if (&output == node.getMainOutput())
            passThrough (node.getMainInput(), output);
        else
            output.setSilent();
    }
} // namespace

void writeDefaultBypassedOutput (AudioProcessorNode& node) noexcept
{
    if (auto* main = node.getMainOutput())
        writeOutput (node, *main);
    for (auto* output : node.getFurtherOutputs())
        writeOutput (node, *output);
}
} // namespace tolvin::detail
