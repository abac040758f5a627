#include "foundation/image_resampler.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tolvin
{
namespace
{
    constexpr int lobes = 3;

    /** The Lanczos kernel, sinc (x) windowed by the wider sinc (x / lobes) and zero from lobes on,
        at x, x + step, x + 2 step ... Its sines come from turning two angles by their steps, so that
        a filter table costs two sines and cosines an output index, not two sines a tap. */
    class LanczosSteps
    {
    public:
        LanczosSteps (double start, double step)
            : x (start), step (step), turn (std::polar (1.0, pi * step)),
              windowTurn (std::polar (1.0, pi * step / lobes)), angle (std::polar (1.0, pi * start)),
              windowAngle (std::polar (1.0, pi * start / lobes))
        {
        }

        /** The kernel at the next x. */
        double next() noexcept
        {
            // Within 1e-6 of 0 the kernel is 1 to far better than a float weight holds.
            const auto value = std::abs (x) < 1.0e-6   ? 1.0
                               : std::abs (x) >= lobes ? 0.0
                                                       : lobes * angle.imag() * windowAngle.imag() / (pi * pi * x * x);
            x += step;
            angle *= turn;
            windowAngle *= windowTurn;
            return value;
        }

    private:
        static constexpr double pi = juce::MathConstants<double>::pi;
        double x;
        const double step;
        const std::complex<double> turn, windowTurn;
        std::complex<double> angle, windowAngle;
    };

    /** Shrinking by 4 or more first sums boxes of boxFactor source pixels, which leaves at least a
        factor of 2 for the Lanczos filter: far fewer taps, for nearly the same result. A box sums
        at most this many pixels an axis, so that the sum of a box of 8-bit samples is a whole
        number that a float holds exactly (255 * 256 * 256 < 2^24). */
    constexpr int maxBoxFactor = 256;

    /** The taps of one axis: the source pixels summed into each box, then for each output index
        the first box it reads and the weights of that box and the ones after it, which sum to 1 /
        boxFactor, so that they average the boxes' sums; each weight is stored spread times in a
        row, so that the weights of whole ARGB pixels load as vectors. Pixels past the last source
        pixel (in the last box) and taps past the last box are the edge pixel or box repeated. */
    class FilterTable
    {
    public:
        FilterTable (int sourceSize, int outputSize, int spread)
            : boxFactor (std::clamp (sourceSize / outputSize / 2, 1, maxBoxFactor)),
              boxes ((sourceSize + boxFactor - 1) / boxFactor), spread (spread)
        {
            // Output pixel i covers the source span [i, i + 1) * scale; its centre in source pixel
            // coordinates (pixel centres at whole numbers) is (i + 0.5) * scale - 0.5. Box b
            // centres on source pixel (b + 0.5) * boxFactor - 0.5, so in boxes the same holds with
            // the scale divided by boxFactor.
            const auto scale = static_cast<double> (sourceSize) / outputSize / boxFactor;
            const auto filterScale = std::max (1.0, scale);
            const auto support = lobes * filterScale;
            maxTaps = std::min (boxes, static_cast<int> (std::ceil (2.0 * support)) + 1);

            firsts.resize (static_cast<size_t> (outputSize));
            counts.resize (static_cast<size_t> (outputSize));
            weights.assign (static_cast<size_t> (outputSize) * static_cast<size_t> (maxTaps * spread), 0.0f);
            std::vector<double> sums (static_cast<size_t> (maxTaps));

            for (int i = 0; i < outputSize; ++i)
            {
                const auto centre = (i + 0.5) * scale - 0.5;
                const auto low = static_cast<int> (std::ceil (centre - support));
                const auto high = static_cast<int> (std::floor (centre + support));
                const auto first = std::clamp (low, 0, boxes - 1);
                const auto last = std::clamp (high, 0, boxes - 1);

                std::fill (sums.begin(), sums.end(), 0.0);
                double total = 0.0;
                LanczosSteps kernel ((low - centre) / filterScale, 1.0 / filterScale);
                for (int j = low; j <= high; ++j)
                {
                    const auto weight = kernel.next();
                    sums[static_cast<size_t> (std::clamp (j, 0, boxes - 1) - first)] += weight;
                    total += weight;
                }

                const auto index = static_cast<size_t> (i);
                firsts[index] = first;
                counts[index] = last - first + 1;
                float* spreadWeights = weights.data() + index * static_cast<size_t> (maxTaps * spread);
                for (int k = 0; k < counts[index]; ++k)
                    std::fill_n (spreadWeights + k * spread, spread,
                                 static_cast<float> (sums[static_cast<size_t> (k)] / (total * boxFactor)));
            }
        }

        /** The source pixels a box sums: 1 unless shrinking by 4 or more. */
        int getBoxFactor() const noexcept { return boxFactor; }
        /** The boxes the source pixels make, the last one perhaps short of pixels. */
        int getBoxes() const noexcept { return boxes; }
        int first (int i) const noexcept { return firsts[static_cast<size_t> (i)]; }
        int count (int i) const noexcept { return counts[static_cast<size_t> (i)]; }
        const float* weightsOf (int i) const noexcept
        {
            return weights.data() + static_cast<size_t> (i) * static_cast<size_t> (maxTaps * spread);
        }
        /** The most taps any output index reads: the cost of one output sample. */
        int getMaxTaps() const noexcept { return maxTaps; }

    private:
        const int boxFactor, boxes, spread;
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

    // Four floats the compiler keeps in a vector register (GCC's and Clang's vector extension):
    // a whole ARGB pixel, or a piece of a row summed a block at a time, which its vectoriser
    // would otherwise not find. Eight floats: one AVX register, or two SSE ones; two ARGB pixels.
    // Four whole numbers: the sums of an ARGB pixel's channels over a box.
    using Floats = float __attribute__ ((vector_size (16)));
    using Floats8 = float __attribute__ ((vector_size (32)));
    using Ints = std::int32_t __attribute__ ((vector_size (16)));
    constexpr size_t floatsPerVector = sizeof (Floats) / sizeof (float);
    constexpr size_t floatsPerVector8 = sizeof (Floats8) / sizeof (float);

    Floats loadFloats (const float* from) noexcept
    {
        Floats value;
        std::memcpy (&value, from, sizeof (value));
        return value;
    }

    /** Loads through a reference, as a function may not return eight floats the same way in
        both versions. */
    void loadFloats8 (Floats8& value, const float* from) noexcept
    {
        std::memcpy (&value, from, sizeof (value));
    }

    Ints loadInts (const std::int32_t* from) noexcept
    {
        Ints value;
        std::memcpy (&value, from, sizeof (value));
        return value;
    }

    /** Combines each sample of source row y, width pixels, into its place in sums (a sample each,
        packed) by combine (sum, sample). */
    template <int channels, typename Combine>
    void combineRow (const PixelRows& in, int y, int width, std::int32_t* sums, Combine combine) noexcept
    {
        const std::uint8_t* row = in.pixel (0, y);
        if (in.pixelStride == channels)
            for (int i = 0; i < width * channels; ++i)
                combine (sums[i], row[i]);
        else
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c)
                    combine (sums[x * channels + c], row[x * in.pixelStride + c]);
    }

    /** Sums a box into a float pixel of out: the given number of packed pixels from pixel on, and
        the edge pixel repeats times for the ones the box lacks past the edge. The sums are whole
        numbers that floats hold exactly. */
    template <int channels>
    void sumBox (const std::int32_t* pixel, int pixels, const std::int32_t* edge, int repeats, float* out) noexcept
    {
        if constexpr (channels == floatsPerVector)
        {
            auto sums = repeats * loadInts (edge);
            for (int m = 0; m < pixels; ++m)
                sums += loadInts (pixel + m * channels);
            const auto values = __builtin_convertvector(sums, Floats);
            std::memcpy (out, &values, sizeof (values));
        }
        else
        {
            for (int c = 0; c < channels; ++c)
            {
                auto sum = repeats * edge[c];
                for (int m = 0; m < pixels; ++m)
                    sum += pixel[m * channels + c];
                out[c] = static_cast<float> (sum);
            }
        }
    }

    /** Sums the pixels of each box along a row of width column sums into a float pixel of out; the
        last box repeats the row's last pixel for the ones it lacks. */
    template <int channels>
    void sumBoxes (const std::int32_t* columns, int width, int boxFactor, int boxes, float* out) noexcept
    {
        const auto wholeBoxes = width / boxFactor;
        for (int b = 0; b < wholeBoxes; ++b)
            sumBox<channels> (columns + b * boxFactor * channels, boxFactor, columns, 0, out + b * channels);
        if (wholeBoxes < boxes)
        {
            const auto pixels = width - wholeBoxes * boxFactor;
            sumBox<channels> (columns + wholeBoxes * boxFactor * channels, pixels, columns + (width - 1) * channels,
                              boxFactor - pixels, out + wholeBoxes * channels);
        }
    }

    std::uint8_t toByte (float value) noexcept
    {
        return static_cast<std::uint8_t> (std::clamp (value, 0.0f, 255.0f) + 0.5f);
    }

    /** Writes one filtered pixel: as it is into a float row, or rounded and clamped into an 8-bit
        pixel, where a premultiplied colour may not exceed its alpha. */
    template <int channels>
    void storePixel (const float* sums, float* out) noexcept
    {
        std::copy (sums, sums + channels, out);
    }

    template <int channels>
    void storePixel (const float* sums, std::uint8_t* out) noexcept
    {
        if constexpr (channels == 4)
        {
            // toByte on the whole pixel at once.
            const Floats none {}, most = none + 255.0f;
            auto values = loadFloats (sums);
            values = values < none ? none : values;
            values = values > most ? most : values;
            auto bytes = __builtin_convertvector(values + 0.5f, Ints);
            constexpr int alphaIndex = juce::PixelARGB::indexA;
            const auto alpha = Ints {} + bytes[alphaIndex];
            bytes = bytes < alpha ? bytes : alpha;
            // Each value lies in 0..255, so its lowest byte is the value.
            using Bytes = std::uint8_t __attribute__ ((vector_size (16)));
            Bytes lowest;
            std::memcpy (&lowest, &bytes, sizeof (lowest));
            const auto pixel = __builtin_shufflevector (lowest, lowest, 0, 4, 8, 12);
            std::memcpy (out, &pixel, sizeof (pixel));
        }
        else
        {
            for (int c = 0; c < channels; ++c)
                out[c] = toByte (sums[c]);
        }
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
                // Two taps a vector, the weights spread over their pixels, and two partial sums, so
                // that the additions of one pixel need not wait on each other.
                Floats8 partial[2] = {}, pixelWeights, pixels;
                int k = 0;
                for (; k + 4 <= count; k += 4)
                    for (int p = 0; p < 2; ++p)
                    {
                        loadFloats8 (pixelWeights, weights + (k + 2 * p) * channels);
                        loadFloats8 (pixels, taps + (k + 2 * p) * channels);
                        partial[p] += pixelWeights * pixels;
                    }
                Floats halves[2];
                const Floats8 total = partial[0] + partial[1];
                std::memcpy (halves, &total, sizeof (halves));
                auto pixel = halves[0] + halves[1];
                for (; k < count; ++k)
                    pixel += loadFloats (weights + k * channels) * loadFloats (taps + k * channels);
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
        constexpr size_t vectorsPerBlock = 4, block = vectorsPerBlock * floatsPerVector8;
        size_t i = 0;
        for (; i + block <= length; i += block)
        {
            Floats8 sums[vectorsPerBlock], samples;
            for (size_t v = 0; v < vectorsPerBlock; ++v)
            {
                loadFloats8 (samples, rows[0] + i + v * floatsPerVector8);
                sums[v] = weights[0] * samples;
            }
            for (int k = 1; k < count; ++k)
            {
                const auto weight = weights[k];
                const float* row = rows[k] + i;
                for (size_t v = 0; v < vectorsPerBlock; ++v)
                {
                    loadFloats8 (samples, row + v * floatsPerVector8);
                    sums[v] += weight * samples;
                }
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
        the taps, over the boxes of the source; a sample filtered along x costs about as much as one
        along y, whose rows are summed in vectors, when a whole ARGB pixel fills a vector, and more
        when it is summed one channel at a time. */
    template <int channels>
    bool filterAlongYFirst (int width, int height, const FilterTable& alongX, const FilterTable& alongY)
    {
        constexpr double xCost = channels == floatsPerVector ? 1.0 : 3.0;
        const auto xFirstCost = xCost * width * alongY.getBoxes() * alongX.getMaxTaps()
                                + static_cast<double> (width) * height * alongY.getMaxTaps();
        const auto yFirstCost = static_cast<double> (alongX.getBoxes()) * height * alongY.getMaxTaps()
                                + xCost * width * height * alongX.getMaxTaps();
        return yFirstCost < xFirstCost;
    }

    template <int channels>
    void resample (const juce::Image::BitmapData& source, juce::Image::BitmapData& result)
    {
        const PixelRows in { source.data, source.lineStride, source.pixelStride };
        const PixelRows out { result.data, result.lineStride, result.pixelStride };
        const FilterTable alongX (source.width, result.width, channels == floatsPerVector ? channels : 1),
            alongY (source.height, result.height, 1);
        const auto yFirst = filterAlongYFirst<channels> (result.width, result.height, alongX, alongY);

        // The rows of boxes an output row sums, as floats (filtered along x already when x goes
        // first), kept in a ring: the rows of one output row are at most maxTaps consecutive ones,
        // and later output rows only reach further down.
        const auto ringRows = alongY.getMaxTaps();
        const auto ringRowLength = static_cast<size_t> (yFirst ? alongX.getBoxes() : result.width) * channels;
        std::vector<float> ring (ringRowLength * static_cast<size_t> (ringRows));
        std::vector<std::int32_t> columnSums (static_cast<size_t> (source.width) * channels);
        std::vector<float> boxRow (static_cast<size_t> (alongX.getBoxes()) * channels), summed (ringRowLength);
        std::vector<const float*> rows (static_cast<size_t> (ringRows));
        int nextBoxRow = 0;

        const auto prepareRow = [&] (int boxY)
        {
            float* target = ring.data() + static_cast<size_t> (boxY % ringRows) * ringRowLength;
            float* boxes = yFirst ? target : boxRow.data();
            // The box's rows past the last source row repeat it.
            const auto firstSourceRow = boxY * alongY.getBoxFactor();
            const auto set = [] (std::int32_t& sum, std::uint8_t sample) { sum = sample; };
            const auto add = [] (std::int32_t& sum, std::uint8_t sample) { sum += sample; };
            combineRow<channels> (in, firstSourceRow, source.width, columnSums.data(), set);
            for (int k = 1; k < alongY.getBoxFactor(); ++k)
                combineRow<channels> (in, std::min (firstSourceRow + k, source.height - 1), source.width,
                                      columnSums.data(), add);
            sumBoxes<channels> (columnSums.data(), source.width, alongX.getBoxFactor(), alongX.getBoxes(), boxes);
            if (! yFirst)
                filterRow<channels> (boxes, target, channels, alongX, result.width);
        };

        for (int y = 0; y < result.height; ++y)
        {
            const auto first = alongY.first (y), count = alongY.count (y);
            for (; nextBoxRow < first + count; ++nextBoxRow)
                prepareRow (nextBoxRow);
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

    void resampleAnyFormat (const juce::Image::BitmapData& source, juce::Image::BitmapData& result)
    {
        if (source.pixelFormat == juce::Image::SingleChannel)
            resample<1> (source, result);
        else if (source.pixelFormat == juce::Image::RGB)
            resample<3> (source, result);
        else
            resample<4> (source, result);
    }

// The build targets plain x86-64; with GCC the resampler is also compiled for AVX2 and FMA (twice
// as many floats an instruction, fused multiply-adds), chosen on processors that have them.
// flatten compiles everything it calls into each version. The choice is made at the first call,
// not by a resolver the loader runs: that runs before sanitizer run-times are ready.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__)
    __attribute__ ((target ("arch=x86-64-v3"), flatten)) void
    resampleBitmapWithAvx2 (const juce::Image::BitmapData& source, juce::Image::BitmapData& result)
    {
        resampleAnyFormat (source, result);
    }

    __attribute__ ((flatten)) void resampleBitmapPlain (const juce::Image::BitmapData& source,
                                                        juce::Image::BitmapData& result)
    {
        resampleAnyFormat (source, result);
    }

    void resampleBitmap (const juce::Image::BitmapData& source, juce::Image::BitmapData& result)
    {
        static const auto chosen = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma")
                                       ? &resampleBitmapWithAvx2
                                       : &resampleBitmapPlain;
        chosen (source, result);
    }
#else
    void resampleBitmap (const juce::Image::BitmapData& source, juce::Image::BitmapData& result)
    {
        resampleAnyFormat (source, result);
    }
#endif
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
