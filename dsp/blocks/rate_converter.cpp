/*
 * Changes the sample rate by weighting recent input with a windowed sinc read from a table. Set-up
 * sizes the histories and, when the rate falls, designs a low-pass that runs before the
 * interpolation. convert then pushes one input at a time into the histories and writes the outputs
 * that fall before the next input. An integer phase, kept between calls along with the histories
 * and the filter state, makes consecutive blocks join without a seam.
 */
#include "dsp/blocks/rate_converter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tolvin::dsp
{
namespace
{
    // Channels a converter can hold; the anti-alias filter keeps state for as many.
    constexpr std::uint32_t maximumChannels = 2;

    // Points of the kernel table over 0 … numTaps, plus one guard point that
    // repeats the last so that interpolation may read one past it.
    constexpr std::size_t sincTablePoints = 8192;

    // The anti-alias low-pass: four sections (order 8) at this fraction of the
    // lower rate.
    constexpr std::size_t antiAliasSections = 4;
    constexpr float antiAliasCutoffFraction = 0.45f;

    /** The Hann-windowed sinc at u input samples from the centre, for a window
        ending at numTaps. */
    double windowedSinc (double u, double numTaps) noexcept
    {
        // The limit at the centre, where the formula below would divide zero by zero.
        if (u == 0.0)
            return 1.0;

        const auto window = 0.5 * (1.0 + std::cos (std::numbers::pi * u / numTaps));
        return window * std::sin (std::numbers::pi * u) / (std::numbers::pi * u);
    }
} // namespace

void RateConverter::setNumChannels (std::uint32_t channels)
{
    jassert (channels >= 1 && channels <= maximumChannels);
    // The clamp also holds in release builds, where the assertion is gone: writeOutputSample sums
    // into an array of maximumChannels entries.
    numChannels = std::clamp (channels, std::uint32_t { 1 }, maximumChannels);
    histories.resize (numChannels);
    resizeHistory();
}

void RateConverter::resizeHistory()
{
    // The kernel spans 2 × numTaps samples and may start extraDelay places back, so this is the
    // longest reach of a read. A history that already has this length keeps its samples.
    const auto length = static_cast<std::size_t> (extraDelay) + 2 * static_cast<std::size_t> (numTaps);
    for (auto& history : histories)
        if (history.size() != length)
            history.assign (length, 0.0f);

    // A shorter history could leave the position past its end.
    historyPosition = std::min (historyPosition, static_cast<std::uint32_t> (length - 1));
}

void RateConverter::updateAntiAliasingFilter()
{
    // Equal rates need no filter either, as no band is lost.
    if (outputRate >= inputRate)
    {
        releaseFilter();
        return;
    }

    if (antiAliasFilter == nullptr)
        antiAliasFilter = std::make_unique<ButterworthFilter<2>>();

    antiAliasFilter->design.resize (antiAliasSections);
    antiAliasFilter->mode = ButterworthFilter<2>::lowPass;
    // Going from 48000 to 44100 puts the cutoff at 19845 Hz. The filter is prepared at the input
    // rate because it runs before the conversion.
    antiAliasFilter->frequency = static_cast<float> (outputRate) * antiAliasCutoffFraction;
    antiAliasFilter->prepare ({ static_cast<double> (inputRate), blockSize, numChannels });
    filterBlock.setSize (static_cast<int> (numChannels), static_cast<int> (blockSize));
    filterBlock.clear();
}

void RateConverter::releaseFilter()
{
    antiAliasFilter.reset();
    filterBlock.setSize (0, 0);
}

void RateConverter::buildSincTable (SincTable& table, double numTaps)
{
    const auto lastPoint = static_cast<float> (sincTablePoints - 1);
    const auto step = static_cast<float> (numTaps) / lastPoint;

    table.values.resize (sincTablePoints + 1);
    for (std::size_t i = 0; i < sincTablePoints; ++i)
    {
        // Rounding in the product could carry the last point past numTaps, where the window would
        // start to rise again.
        const auto u = std::min (static_cast<float> (i) * step, static_cast<float> (numTaps));
        table.values[i] = static_cast<float> (windowedSinc (u, numTaps));
    }
    table.values[sincTablePoints] = table.values[sincTablePoints - 1];
    // Turns a distance into a table position: with 16 taps the scale is 8191 / 16, so distance 8
    // lands at 4095.5, midway between two points.
    table.tableScale = lastPoint / static_cast<float> (numTaps);
    table.tableOffset = 0.0f;
}

// Each converter delays by numTaps of its own input samples, the first at the host rate and the
// second at the fixed rate. For 44100 to 48000 and 16 taps, x = 16 × (1 + 0.91875) = 30.7, so the
// latency is 31 and the missing 0.3 host samples become about 0.327 fixed-rate samples.
RateConverterLatency RateConverter::computeLatency (double hostRate, double fixedRate, std::uint32_t numTaps,
                                                    std::uint32_t extraFixedSamples)
{
    const auto hostPeriod = 1.0 / hostRate;
    const auto fixedPeriod = 1.0 / fixedRate;
    const auto x = (numTaps * (fixedPeriod + hostPeriod) + extraFixedSamples * fixedPeriod) / hostPeriod;

    // The latency is the next whole host sample; the output converter makes
    // up the difference. Taken as ceil(x) directly, since rebuilding it from
    // the rounded fraction can land just below the whole number.
    const auto latency = std::ceil (x);
    return { static_cast<std::uint32_t> (latency), static_cast<float> ((latency - x) * hostPeriod / fixedPeriod) };
}

void RateConverter::resetConversion() noexcept
{
    phase = 0;
    // pushSample steps back before it writes, so the first sample after a reset lands at the last
    // index.
    historyPosition = 0;
    for (auto& history : histories)
        std::fill (history.begin(), history.end(), 0.0f);

    if (antiAliasFilter != nullptr)
        antiAliasFilter->reset();
}

std::uint32_t RateConverter::convert (const juce::dsp::AudioBlock<const float>& input,
                                      juce::dsp::AudioBlock<float>& destination, const SincTable& table) noexcept
{
    jassert (input.getNumSamples() <= blockSize && input.getNumChannels() >= histories.size());
    jassert (destination.getNumChannels() >= histories.size());

    auto source = input;
    if (antiAliasFilter != nullptr)
    {
        auto filtered = juce::dsp::AudioBlock<float> (filterBlock)
                            .getSubsetChannelBlock (0, histories.size())
                            .getSubBlock (0, input.getNumSamples());
        antiAliasFilter->process (
            juce::dsp::ProcessContextNonReplacing<float> (input.getSubsetChannelBlock (0, histories.size()), filtered));
        source = filtered;
    }

    std::uint32_t written = 0;
    for (std::size_t i = 0; i < source.getNumSamples(); ++i)
    {
        pushSample (source, i);

        // An output is due while its phase lies within the current input step. From 48000 to 96000
        // the phases 0 and 48000 give two outputs per input; from 96000 to 48000 one input gives
        // an output and the next gives none.
        for (; phase < outputRate; phase += inputRate)
        {
            jassert (written < destination.getNumSamples());
            writeOutputSample (destination, written++, table);
        }
        // The loop ends with phase at or above outputRate, so this cannot wrap. The remainder
        // carries over exactly, and integer arithmetic keeps long runs free of drift.
        phase -= outputRate;
    }
    return written;
}

void RateConverter::pushSample (const juce::dsp::AudioBlock<const float>& source, std::size_t index) noexcept
{
    const auto length = static_cast<std::uint32_t> (histories.front().size());
    // Stepping backwards puts older samples at rising indices, wrapping at the end. The channels
    // share one position, so it moves once per input, before their writes.
    historyPosition = (historyPosition == 0 ? length : historyPosition) - 1;

    for (std::size_t c = 0; c < histories.size(); ++c)
        histories[c][historyPosition] = source.getSample (static_cast<int> (c), static_cast<int> (index));
}

void RateConverter::writeOutputSample (juce::dsp::AudioBlock<float>& destination, std::size_t index,
                                       const SincTable& table) const noexcept
{
    const auto length = histories.front().size();
    const auto lastIndex = static_cast<float> (table.values.size() - 2);
    // The signed distance of tap 0 from the kernel centre. With 16 taps, phase 0 and no fractional
    // delay it is −16, so tap 16 sits at the centre with weight 1; half an input step later the
    // centre lies between taps 15 and 16.
    const auto x0 = static_cast<float> (phase) * (1.0f / static_cast<float> (outputRate)) - static_cast<float> (numTaps)
                    - fractionalDelay;

    std::array<float, maximumChannels> sums {};
    // Whole samples of delay move the starting point, which leaves the fraction to the kernel.
    auto read = (static_cast<std::size_t> (historyPosition) + extraDelay) % length;

    // Tap j weighs the sample j places back from the newest.
    for (std::uint32_t j = 0; j < 2 * numTaps; ++j)
    {
        // A fractional delay can put tap 0 farther out than numTaps; the clamp holds it at the
        // table's end, where the window has closed. At that end the interpolation reads the guard
        // point.
        const auto u =
            std::clamp (std::abs (static_cast<float> (j) + x0) * table.tableScale + table.tableOffset, 0.0f, lastIndex);
        const auto i = static_cast<std::size_t> (u);
        const auto weight = table.values[i] + (table.values[i + 1] - table.values[i]) * (u - static_cast<float> (i));

        for (std::size_t c = 0; c < histories.size(); ++c)
            sums[c] += weight * histories[c][read];

        if (++read == length)
            read = 0;
    }

    for (std::size_t c = 0; c < histories.size(); ++c)
        destination.setSample (static_cast<int> (c), static_cast<int> (index), sums[c]);
}
} // namespace tolvin::dsp
