// Our Lanczos-3 resampler against juce::Image::rescaled with high resampling
// quality, on a premultiplied ARGB image of a smooth picture. Each case times
// both in alternating batches, so that both see the same load on the machine,
// and reports per image "resampleImage" and "rescaled" (seconds, shown scaled)
// and "ratio" (ours / JUCE's time; at or below 2 is the goal), and the PSNR in
// dB of each result against the exact area average of the picture over the
// result's pixels, "PSNR_ours" and "PSNR_JUCE" (ours at least JUCE's is the
// goal), with "PSNR_gain" their difference. The Time column covers one batch
// of each.
#include "bench/batch_comparison.h"
#include "foundation/image_resampler.h"
#include "tests/support/image_quality.h"

#include <benchmark/benchmark.h>

namespace
{
/** Resizes a picture of range(0) pixels square to range(1) pixels square, ours and JUCE's in turn. */
void ResampleArgb (benchmark::State& state)
{
    const auto sourceSize = static_cast<int> (state.range (0));
    const auto size = static_cast<int> (state.range (1));
    const tolvin::test::SmoothPicture picture;
    const auto source = picture.render (juce::Image::ARGB, sourceSize, sourceSize);

    const auto ourResult = [&] { return tolvin::resampleImage (source, size, size); };
    const auto juceResult = [&] { return source.rescaled (size, size, juce::Graphics::highResamplingQuality); };
    auto ours = [&] { benchmark::DoNotOptimize (ourResult()); };
    auto juce = [&] { benchmark::DoNotOptimize (juceResult()); };

    const auto [oursSeconds, juceSeconds] = tolvin::bench::timeInTurns (state, 4, ours, juce);
    state.counters["resampleImage"] = oursSeconds;
    state.counters["rescaled"] = juceSeconds;
    state.counters["ratio"] = oursSeconds / juceSeconds;
    const auto ourPsnr = picture.psnr (ourResult());
    const auto jucePsnr = picture.psnr (juceResult());
    state.counters["PSNR_ours"] = ourPsnr;
    state.counters["PSNR_JUCE"] = jucePsnr;
    state.counters["PSNR_gain"] = ourPsnr - jucePsnr;
}
} // namespace

BENCHMARK (ResampleArgb)->Args ({ 512, 128 })->Args ({ 128, 512 })->Unit (benchmark::kMicrosecond);
