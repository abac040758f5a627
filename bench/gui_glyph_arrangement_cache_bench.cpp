// Cached single-line layouts against laying the line out each time, as a
// widget would on every paint. Times ours and theirs in alternating batches
// and reports per lookup "cached" and "uncached" (seconds, shown scaled) and
// "ratio" (cached / uncached; at or below 0.1 is the goal).
#include "bench/batch_comparison.h"
#include "gui/glyph_arrangement_cache.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace
{
constexpr int numTexts = 200;
constexpr int lookupsPerBatch = 10000;
// A narrow label, a button and a wide field: most texts are shortened in the
// first two and some in the third.
constexpr std::array<float, 3> widths { 60.0f, 120.0f, 240.0f };

/** Preset-list names of varied lengths, the same on every run. */
std::vector<juce::String> makeTexts()
{
    const char* const words[] = { "Warm", "Pad",   "Glass", "Keys", "Deep",   "Bass",    "Airy", "Choir",
                                  "Soft", "Pluck", "Dusty", "Tape", "Bright", "Strings", "Low",  "Drone" };
    juce::Random random (42);
    std::vector<juce::String> texts;
    for (int i = 0; i < numTexts; ++i)
    {
        juce::String text (juce::String (i + 1).paddedLeft ('0', 3));
        for (int n = 1 + random.nextInt (6); --n >= 0;)
            text << " " << words[random.nextInt (std::size (words))];
        texts.push_back (text);
    }
    return texts;
}

/** DejaVu Sans at 14 pixels (Debian's fonts-dejavu-core), so every run lays out the same glyphs. */
std::optional<juce::Font> loadFont()
{
    juce::MemoryBlock data;
    if (! juce::File ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf").loadFileAsData (data))
        return {};
    return juce::Font (juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize())).withHeight (14.0f);
}

/** 10,000 lookups over 200 texts at 3 widths, from a cache that has seen them all. */
void SingleLineLayout (benchmark::State& state)
{
    const auto font = loadFont();
    if (! font)
    {
        state.SkipWithError ("DejaVuSans.ttf is missing: install fonts-dejavu-core");
        return;
    }
    const auto texts = makeTexts();
    tolvin::GlyphArrangementCache cache;
    for (const auto width : widths)
        for (const auto& text : texts)
            cache.getArrangement (text, *font, width);

    int cachedIndex = 0, uncachedIndex = 0;
    const auto textAt = [&] (int index) -> const juce::String& { return texts[index % numTexts]; };
    const auto widthAt = [] (int index) { return widths[(index / numTexts) % widths.size()]; };

    tolvin::bench::compareInBatches (
        state, lookupsPerBatch, "cached",
        [&]
        {
            const auto index = cachedIndex++;
            benchmark::DoNotOptimize (&cache.getArrangement (textAt (index), *font, widthAt (index)));
        },
        "uncached",
        [&]
        {
            const auto index = uncachedIndex++;
            juce::GlyphArrangement arrangement;
            arrangement.addCurtailedLineOfText (*font, textAt (index), 0.0f, 0.0f, widthAt (index), true);
            benchmark::DoNotOptimize (arrangement);
        });
}
BENCHMARK (SingleLineLayout)->Unit (benchmark::kMicrosecond);
} // namespace
