#pragma once

#include "nodes/dynamics/kernels/detector_step.h"
#include "nodes/dynamics/kernels/kernel_words.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstddef>
#include <utility>

namespace tolvin::detail
{
/** Whether two blocks are the same memory: channel counts, channel pointers,
    start samples and lengths all equal. */
template <typename A, typename B>
bool sameAudioBlock (const A& a, const B& b) noexcept
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (std::size_t c = 0; c < a.getNumChannels(); ++c)
        if (static_cast<const void*> (a.getChannelPointer (c)) != static_cast<const void*> (b.getChannelPointer (c)))
            return false;
    return true;
}

/** The kernel instance a block runs, and what decided it. The input block
    holds the audio channels and optionally one sidechain channel last; the
    output block the audio channels and gainOut last, three channels for
    stereo, any other count for mono. */
struct KernelChoice
{
    bool inPlace = false;
    bool stereo = false;
    bool autoMakeUp = false;
    bool rms = false;
    bool returnToZero = false;
    bool hardKnee = false;
    bool dryGainRamp = false;
    /** The only run-time word: the detector hears the input's last channel. */
    bool sidechainPresent = false;
    /** The input, narrowed when it carries a sidechain that is switched off. */
    juce::dsp::AudioBlock<const float> input;

    /** The instance among the sixteen of its place, layout and make-up. */
    int detectorIndex() const noexcept { return 8 * rms + 4 * returnToZero + 2 * hardKnee + dryGainRamp; }
    /** The instance among the 128 of its family. */
    int index() const noexcept { return 64 * inPlace + 32 * stereo + 16 * autoMakeUp + detectorIndex(); }
};

KernelChoice chooseKernel (const dsp::FeedforwardCompressor& detector,
                           const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept;

/** One block through the per-sample step and the family's output Stage:
    stage.mono (x, G) -> y and stage.stereo (left, right, G) -> (left, right).
    Every input of a sample is read before its outputs are written, so an
    in-place block whose sidechain is gainOut's channel is safe: each gain
    overwrites the sidechain sample it came from. */
template <typename Words, typename Stage, typename Context>
void runKernel (dsp::FeedforwardCompressor& detector, Stage& stage, const Context& context,
                bool sidechainPresent) noexcept
{
    auto& out = context.getOutputBlock();
    const auto& in = context.getInputBlock();
    const auto n = out.getNumSamples();
    if (n == 0)
        return;

    DetectorStep<Words> step (detector);
    const auto* left = in.getChannelPointer (0);
    const auto* right = Words::stereo ? in.getChannelPointer (1) : left;
    const auto* sidechain = sidechainPresent ? in.getChannelPointer (Words::stereo ? 2 : 1) : left;
    auto* gainOut = out.getChannelPointer (out.getNumChannels() - 1);
    auto* outLeft = out.getChannelPointer (0);
    auto* outRight = Words::stereo ? out.getChannelPointer (1) : outLeft;

    for (std::size_t i = 0; i < n; ++i)
    {
        const auto l = left[i];
        const auto r = right[i];
        const auto d = sidechainPresent ? sidechain[i] : (Words::stereo ? (l + r) * 0.5f : l);
        const auto gainChange = step.gainChange (d);
        gainOut[i] = dsp::fastExp32 (gainChange * dsp::decibelsToExponent);
        const auto gain = step.signalGain (gainChange);
        if constexpr (Words::stereo)
        {
            const auto [yl, yr] = stage.stereo (l, r, gain);
            outLeft[i] = yl;
            outRight[i] = yr;
        }
        else
        {
            outLeft[i] = stage.mono (l, gain);
        }
    }
    step.finish();
}

/** The selection of one of a family's 128 instances per block: eight
    selectors by place, layout and make-up, each with a table of its sixteen
    detector instances. */
template <typename Stage>
class KernelDispatch
{
public:
    static KernelChoice dispatch (dsp::FeedforwardCompressor& detector, Stage& stage,
                                  const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept
    {
        const auto choice = chooseKernel (detector, context);
        if (choice.inPlace)
            selectLayout<InPlace> (detector, stage, context, choice);
        else
            selectLayout<Separate> (detector, stage, context, choice);
        return choice;
    }

private:
    template <typename Place>
    static void selectLayout (dsp::FeedforwardCompressor& detector, Stage& stage,
                              const juce::dsp::ProcessContextNonReplacing<float>& context,
                              const KernelChoice& choice) noexcept
    {
        if (choice.stereo)
            selectMakeUp<Place, Stereo> (detector, stage, context, choice);
        else
            selectMakeUp<Place, Mono> (detector, stage, context, choice);
    }

    template <typename Place, typename Layout>
    static void selectMakeUp (dsp::FeedforwardCompressor& detector, Stage& stage,
                              const juce::dsp::ProcessContextNonReplacing<float>& context,
                              const KernelChoice& choice) noexcept
    {
        if (choice.autoMakeUp)
            select<Place, Layout, AutoMakeUp> (detector, stage, context, choice);
        else
            select<Place, Layout, NoAutoMakeUp> (detector, stage, context, choice);
    }

    /** One of the eight selectors. */
    template <typename Place, typename Layout, typename MakeUp>
    static void select (dsp::FeedforwardCompressor& detector, Stage& stage,
                        const juce::dsp::ProcessContextNonReplacing<float>& context,
                        const KernelChoice& choice) noexcept
    {
        using Context = std::conditional_t<std::is_same_v<Place, InPlace>, juce::dsp::ProcessContextReplacing<float>,
                                           juce::dsp::ProcessContextNonReplacing<float>>;
        using Kernel = void (*) (dsp::FeedforwardCompressor&, Stage&, const Context&, bool) noexcept;
        static constexpr auto kernels = []<std::size_t... index> (std::index_sequence<index...>)
        {
            return std::array<Kernel, sizeof...(index)> {
                &runKernel<WordsOf<Place, Layout, MakeUp, index>, Stage, Context>...
            };
        }
        (std::make_index_sequence<16>());

        auto& kernel = kernels[static_cast<std::size_t> (choice.detectorIndex())];
        if constexpr (std::is_same_v<Place, InPlace>)
        {
            auto output = context.getOutputBlock();
            kernel (detector, stage, Context (output), choice.sidechainPresent);
        }
        else
        {
            auto output = context.getOutputBlock();
            kernel (detector, stage, Context (choice.input, output), choice.sidechainPresent);
        }
    }

    /** The words of detector instance index: 8 Rms + 4 ReturnToZero + 2 HardKnee + DryGainRamp. */
    template <typename Place, typename Layout, typename MakeUp, std::size_t index>
    using WordsOf = KernelWords<Place, Layout, MakeUp, std::conditional_t<(index & 8) != 0, Rms, Peak>,
                                std::conditional_t<(index & 4) != 0, ReturnToZero, LogDomain>,
                                std::conditional_t<(index & 2) != 0, HardKnee, SoftKnee>,
                                std::conditional_t<(index & 1) != 0, DryGainRamp, DryGainSteady>>;
};
} // namespace tolvin::detail
