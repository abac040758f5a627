#include "foundation/image_resampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tolvin
{
namespace
{
    constexpr int lobes = 3;

    /** The Lanczos kernel: sinc (x) windowed by the wider sinc (x / lobes), zero from lobes on. */
    double lanczos (double x)
    {
        if (x == 0.0)
            return 1.0;
        if (std::abs (x) >= lobes)
            return 0.0;
        const auto px = juce::MathConstants<double>::pi * x;
        return lobes * std::sin (px) * std::sin (px / lobes) / (px * px);
    }

    /** The taps of one axis: for each output index the first source index it reads and the weights
        of that index and the ones after it, which sum to 1. Taps that fall past an edge are added to
        the edge pixel's weight. */
    class FilterTable
    {
    public:
        FilterTable (int sourceSize, int outputSize)
        {
            // Output pixel i covers the source span [i, i + 1) * scale; its centre in source pixel
            // coordinates (pixel centres at whole numbers) is (i + 0.5) * scale - 0.5.
            const auto scale = static_cast<double> (sourceSize) / outputSize;
            const auto filterScale = std::max (1.0, scale);
            const auto support = lobes * filterScale;
            maxTaps = std::min (sourceSize, static_cast<int> (std::ceil (2.0 * support)) + 1);

            firsts.resize (static_cast<size_t> (outputSize));
            counts.resize (static_cast<size_t> (outputSize));
            weights.assign (static_cast<size_t> (outputSize) * static_cast<size_t> (maxTaps), 0.0f);
            std::vector<double> sums (static_cast<size_t> (maxTaps));

            for (int i = 0; i < outputSize; ++i)
            {
                const auto centre = (i + 0.5) * scale - 0.5;
                const auto low = static_cast<int> (std::ceil (centre - support));
                const auto high = static_cast<int> (std::floor (centre + support));
                const auto first = std::clamp (low, 0, sourceSize - 1);
                const auto last = std::clamp (high, 0, sourceSize - 1);

                std::fill (sums.begin(), sums.end(), 0.0);
                double total = 0.0;
                for (int j = low; j <= high; ++j)
                {
                    const auto weight = lanczos ((j - centre) / filterScale);
                    sums[static_cast<size_t> (std::clamp (j, 0, sourceSize - 1) - first)] += weight;
                    total += weight;
                }

                const auto index = static_cast<size_t> (i);
                firsts[index] = first;
                counts[index] = last - first + 1;
                for (int k = 0; k < counts[index]; ++k)
                    weights[index * static_cast<size_t> (maxTaps) + static_cast<size_t> (k)] =
                        static_cast<float> (sums[static_cast<size_t> (k)] / total);
            }
        }

        int first (int i) const noexcept { return firsts[static_cast<size_t> (i)]; }
        int count (int i) const noexcept { return counts[static_cast<size_t> (i)]; }
        const float* weightsOf (int i) const noexcept
        {
            return weights.data() + static_cast<size_t> (i) * static_cast<size_t> (maxTaps);
        }
        /** The most taps any output index reads: the cost of one output sample. */
        int getMaxTaps() const noexcept { return maxTaps; }

    private:
        std::vector<int> firsts, counts;
        std::vector<float> weights;
        int maxTaps = 0;
    };

    /** 8-bit pixel rows as JUCE's bitmap data lays them out: rows lineStride bytes apart (padded
        or a section of a wider image), pixels pixelStride bytes apart (RGB may take 4 bytes). */
    struct PixelRows
    {
        std::uint8_t* data;
        int lineStride, pixelStride;

        std::uint8_t* pixel (int x, int y) const noexcept
        {
            return data + static_cast<size_t> (y) * static_cast<size_t> (lineStride)
                   + static_cast<size_t> (x) * static_cast<size_t> (pixelStride);
        }
    };

    std::uint8_t toByte (float value) noexcept
    {
        return static_cast<std::uint8_t> (std::clamp (value, 0.0f, 255.0f) + 0.5f);
    }

    /** Writes one filtered pixel: as it is into a float row, or rounded and clamped into an 8-bit
        pixel, where a premultiplied colour may not exceed its alpha. */
    template <int channels> void storePixel (const float* sums, float* out) noexcept
    {
        std::copy (sums, sums + channels, out);
    }

    template <int channels> void storePixel (const float* sums, std::uint8_t* out) noexcept
    {
        if constexpr (channels == 4)
        {
            constexpr int alpha = juce::PixelARGB::indexA;
            const auto a = toByte (sums[alpha]);
            for (int c = 0; c < channels; ++c)
                out[c] = c == alpha ? a : std::min (toByte (sums[c]), a);
        }
        else
        {
            for (int c = 0; c < channels; ++c)
                out[c] = toByte (sums[c]);
        }
    }

    // Four floats the compiler keeps in a vector register (GCC's and Clang's vector extension):
    // a whole ARGB pixel, or a piece of a row summed a block at a time, which its vectoriser
    // would otherwise not find.
    using Floats = float __attribute__ ((vector_size (16)));
    constexpr size_t floatsPerVector = sizeof (Floats) / sizeof (float);

    Floats loadFloats (const float* from) noexcept
    {
        Floats value;
        std::memcpy (&value, from, sizeof (value));
        return value;
    }

    /** Filters one row of packed float pixels along x into the table's output pixels, each
        outStride samples after the one before. */
    template <int channels, typename Out>
    void filterRow (const float* in, Out* out, size_t outStride, const FilterTable& table, int outWidth) noexcept
    {
        for (int x = 0; x < outWidth; ++x)
        {
            const float* taps = in + static_cast<size_t> (table.first (x)) * channels;
            const float* weights = table.weightsOf (x);
            const auto count = table.count (x);
            float sums[channels] = {};
            if constexpr (channels == floatsPerVector)
            {
                // Four partial sums, so that the additions of one pixel need not wait on each other.
                Floats partial[4] = {};
                int k = 0;
                for (; k + 4 <= count; k += 4)
                    for (int p = 0; p < 4; ++p)
                        partial[p] += weights[k + p] * loadFloats (taps + (k + p) * channels);
                for (; k < count; ++k)
                    partial[0] += weights[k] * loadFloats (taps + k * channels);
                const Floats pixel = (partial[0] + partial[1]) + (partial[2] + partial[3]);
                std::memcpy (sums, &pixel, sizeof (sums));
            }
            else
            {
                for (int k = 0; k < count; ++k)
                {
                    const auto weight = weights[k];
                    for (int c = 0; c < channels; ++c)
                        sums[c] += weight * taps[k * channels + c];
                }
            }
            storePixel<channels> (sums, out + static_cast<size_t> (x) * outStride);
        }
    }

    /** out = the sum of weights[k] times rows[k], over length samples. Summed in blocks held in
        registers, so each row is read once and out written once. */
    void sumRows (const float* const* rows, const float* weights, int count, float* out, size_t length) noexcept
    {
        constexpr size_t vectorsPerBlock = 8, block = vectorsPerBlock * floatsPerVector;
        size_t i = 0;
        for (; i + block <= length; i += block)
        {
            Floats sums[vectorsPerBlock];
            for (size_t v = 0; v < vectorsPerBlock; ++v)
                sums[v] = weights[0] * loadFloats (rows[0] + i + v * floatsPerVector);
            for (int k = 1; k < count; ++k)
            {
                const auto weight = weights[k];
                const float* row = rows[k] + i;
                for (size_t v = 0; v < vectorsPerBlock; ++v)
                    sums[v] += weight * loadFloats (row + v * floatsPerVector);
            }
            std::memcpy (out + i, sums, sizeof (sums));
        }
        for (; i < length; ++i)
        {
            auto sum = weights[0] * rows[0][i];
            for (int k = 1; k < count; ++k)
                sum += weights[k] * rows[k][i];
            out[i] = sum;
        }
    }

    /** Filters along y first when that leaves less work. The work is the samples filtered times
        the taps; a sample filtered along x costs about as much as one along y, whose rows are
        summed in vectors, when a whole ARGB pixel fills a vector, and more when it is summed one
        channel at a time. */
    template <int channels>
    bool filterAlongYFirst (int sourceWidth, int sourceHeight, int width, int height, const FilterTable& alongX,
                            const FilterTable& alongY)
    {
        constexpr double xCost = channels == floatsPerVector ? 1.0 : 3.0;
        const auto xFirstCost = xCost * width * sourceHeight * alongX.getMaxTaps()
                                + static_cast<double> (width) * height * alongY.getMaxTaps();
        const auto yFirstCost = static_cast<double> (sourceWidth) * height * alongY.getMaxTaps()
                                + xCost * width * height * alongX.getMaxTaps();
        return yFirstCost < xFirstCost;
    }

    template <int channels> void resample (const juce::Image::BitmapData& source, juce::Image::BitmapData& result)
    {
        const PixelRows in { source.data, source.lineStride, source.pixelStride };
        const PixelRows out { result.data, result.lineStride, result.pixelStride };
        const FilterTable alongX (source.width, result.width), alongY (source.height, result.height);
        const auto yFirst =
            filterAlongYFirst<channels> (source.width, source.height, result.width, result.height, alongX, alongY);

        // The source rows an output row sums, as floats (filtered along x already when x goes
        // first), kept in a ring: the rows of one output row are at most maxTaps consecutive ones,
        // and later output rows only reach further down.
        const auto ringRows = alongY.getMaxTaps();
        const auto ringRowLength = static_cast<size_t> (yFirst ? source.width : result.width) * channels;
        std::vector<float> ring (ringRowLength * static_cast<size_t> (ringRows));
        std::vector<float> sourceRow (static_cast<size_t> (source.width) * channels), summed (ringRowLength);
        std::vector<const float*> rows (static_cast<size_t> (ringRows));
        int nextSourceRow = 0;

        const auto prepareRow = [&] (int y) {
            float* target = ring.data() + static_cast<size_t> (y % ringRows) * ringRowLength;
            float* converted = yFirst ? target : sourceRow.data();
            if (in.pixelStride == channels)
                std::copy_n (in.pixel (0, y), source.width * channels, converted);
            else
                for (int x = 0; x < source.width; ++x)
                    std::copy_n (in.pixel (x, y), channels, converted + x * channels);
            if (! yFirst)
                filterRow<channels> (converted, target, channels, alongX, result.width);
        };

        for (int y = 0; y < result.height; ++y)
        {
            const auto first = alongY.first (y), count = alongY.count (y);
            for (; nextSourceRow < first + count; ++nextSourceRow)
                prepareRow (nextSourceRow);
            for (int k = 0; k < count; ++k)
                rows[static_cast<size_t> (k)] =
                    ring.data() + static_cast<size_t> ((first + k) % ringRows) * ringRowLength;

            sumRows (rows.data(), alongY.weightsOf (y), count, summed.data(), ringRowLength);

            if (yFirst)
                filterRow<channels> (summed.data(), out.pixel (0, y), static_cast<size_t> (out.pixelStride), alongX,
                                     result.width);
            else
                for (int x = 0; x < result.width; ++x)
                    storePixel<channels> (summed.data() + static_cast<size_t> (x) * channels, out.pixel (x, y));
        }
    }

// The build targets plain x86-64; with GCC the resampler is also compiled for AVX2 and FMA, which
// the loader picks on processors that have them (twice as many floats an instruction, fused
// multiply-adds). flatten compiles everything it calls into each version.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__)
    #define TOLVIN_RESAMPLER_TARGETS __attribute__ ((target_clones ("arch=x86-64-v3", "default"), flatten))
#else
    #define TOLVIN_RESAMPLER_TARGETS
#endif

    TOLVIN_RESAMPLER_TARGETS void
    resampleBitmap (const juce::Image::BitmapData& source, juce::Image::BitmapData& result)
    {
        if (source.pixelFormat == juce::Image::SingleChannel)
            resample<1> (source, result);
        else if (source.pixelFormat == juce::Image::RGB)
            resample<3> (source, result);
        else
            resample<4> (source, result);
    }
} // namespace

juce::Image resampleImage (const juce::Image& source, int width, int height)
{
    if (! source.isValid() || width < 1 || height < 1)
        return {};

    const auto format = source.getFormat();
    if (format != juce::Image::SingleChannel && format != juce::Image::RGB && format != juce::Image::ARGB)
        return {};

    if (source.getWidth() == width && source.getHeight() == height)
        return source.createCopy();

    juce::Image result (format, width, height, true);
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);

    resampleBitmap (in, out);
    return result;
}
} // namespace tolvin
