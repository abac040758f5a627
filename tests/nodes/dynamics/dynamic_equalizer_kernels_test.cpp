/*
 * Compares the dynamic equalizer kernels with a plain reference loop and checks the state that a
 * block leaves in the filter section. Two lambdas go to the shared helper: one dispatches the
 * kernel on a detector and a section, the other wraps a section as the stage of the loop. The
 * section is passed by reference, since processing changes it.
 */
#include "nodes/dynamics/kernels/dynamic_equalizer_kernels.h"
#include "tests/nodes/dynamics/kernel_instances.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvin;
using namespace tolvin::detail;

// Returns a section by value, so that a test starts from filter state of its own.
template <typename Section>
Section preparedSection()
{
    Section section;
    section.prepare ({ 48000.0, 128, 2 });
    section.setCutoffFrequency (700.0f, true);
    section.setQ (0.8f, true);
    return section;
}

TEST (DynamicEqualizerKernels, EveryPeakingInstanceMatchesThePlainLoopBitForBit)
{
    test::expectEveryInstanceMatchesTheReference (
        preparedSection<dsp::SVF::PeakingEqualizer>(),
        [] (dsp::FeedforwardCompressor& detector, dsp::SVF::PeakingEqualizer& section, const auto& context)
        { return DynamicPeakingEqualizerKernel::dispatch (detector, context, section); },
        [] (dsp::SVF::PeakingEqualizer& section) { return DynamicPeakingEqualizerKernel::Stage { section }; });
}

// Both shelves use the same section type; only the template argument picks the kernel, so it has
// to be named in both lambdas.
template <typename Shelf>
void expectShelfInstancesMatch()
{
    test::expectEveryInstanceMatchesTheReference (
        preparedSection<dsp::SVF::ShelvingFilter>(),
        [] (dsp::FeedforwardCompressor& detector, dsp::SVF::ShelvingFilter& section, const auto& context)
        { return DynamicShelvingFilterKernel<Shelf>::dispatch (detector, context, section); },
        [] (dsp::SVF::ShelvingFilter& section)
        { return typename DynamicShelvingFilterKernel<Shelf>::Stage { section }; });
}

TEST (DynamicEqualizerKernels, EveryShelvingInstanceOfBothShelvesMatchesThePlainLoopBitForBit)
{
    expectShelfInstancesMatch<LowShelf>();
    expectShelfInstancesMatch<HighShelf>();
}

TEST (DynamicEqualizerKernels, AfterABlockThePeakingAmplitudeIsTheRootOfTheLastGain)
{
    auto section = preparedSection<dsp::SVF::PeakingEqualizer>();
    dsp::FeedforwardCompressor detector;
    detector.prepare ({ 48000.0, 128, 1 });
    detector.setThreshold (-30.0f);
    detector.setMakeUpGain (3.0f);
    // 100 samples stay below the prepared maximum of 128.
    std::vector<float> in (100), out (100), gain (100);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin (0.1f * static_cast<float> (i));
    const float* input[] { in.data() };
    float* output[] { out.data(), gain.data() };
    juce::dsp::AudioBlock<float> outputBlock (output, 2, in.size());
    DynamicPeakingEqualizerKernel::dispatch (
        detector, { juce::dsp::AudioBlock<const float> (input, 1, in.size()), outputBlock }, section);
    // The gain channel leaves out the make-up, so its 3 dB, a factor of about 1.41, are multiplied
    // back in. If the last gain were 1, the amplitude would be the root of that, about 1.19.
    const auto lastSignalGain = gain.back() * dsp::fastExp32 (3.0f * dsp::decibelsToExponent);
    EXPECT_NEAR (section.getAmplitude(), std::sqrt (lastSignalGain), 1.0e-5f);
}
} // namespace
