#include "foundation/image_resampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

    /** Rows of samples a fixed number of samples apart. */
    template <typename Sample> struct Rows
    {
        Sample* data;
        size_t stride;

        Sample* row (int y) const noexcept { return data + static_cast<size_t> (y) * stride; }
    };

    std::uint8_t toByte (float value) noexcept
    {
        return static_cast<std::uint8_t> (std::clamp (value, 0.0f, 255.0f) + 0.5f);
    }

    /** Writes one filtered pixel: as it is into the float intermediate, rounded and clamped into an
        8-bit result, where a premultiplied colour may not exceed its alpha. */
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

    /** Filters each of numRows rows along x into outWidth pixels. */
    template <int channels, typename In, typename Out>
    void filterAlongRows (Rows<const In> in, Rows<Out> out, int numRows, const FilterTable& table, int outWidth)
    {
        for (int y = 0; y < numRows; ++y)
        {
            const In* source = in.row (y);
            Out* target = out.row (y);
            for (int x = 0; x < outWidth; ++x)
            {
                const In* taps = source + static_cast<size_t> (table.first (x)) * channels;
                const float* weights = table.weightsOf (x);
                float sums[channels] = {};
                for (int k = 0; k < table.count (x); ++k)
                    for (int c = 0; c < channels; ++c)
                        sums[c] += weights[k] * static_cast<float> (taps[k * channels + c]);
                storePixel<channels> (sums, target + static_cast<size_t> (x) * channels);
            }
        }
    }

    /** Filters along y into outHeight rows of width pixels; a float result is summed in place, an
        8-bit one in sums (one row of floats) first. */
    template <int channels, typename In, typename Out>
    void filterAlongColumns (Rows<const In> in, Rows<Out> out, int width, const FilterTable& table, int outHeight,
                             float* sums)
    {
        const auto rowLength = static_cast<size_t> (width) * channels;
        for (int y = 0; y < outHeight; ++y)
        {
            float* row = sums;
            if constexpr (std::is_same_v<Out, float>)
                row = out.row (y);

            const float* weights = table.weightsOf (y);
            const In* taps = in.row (table.first (y));
            for (size_t i = 0; i < rowLength; ++i)
                row[i] = weights[0] * static_cast<float> (taps[i]);
            for (int k = 1; k < table.count (y); ++k)
            {
                taps = in.row (table.first (y) + k);
                for (size_t i = 0; i < rowLength; ++i)
                    row[i] += weights[k] * static_cast<float> (taps[i]);
            }

            if constexpr (! std::is_same_v<Out, float>)
                for (int x = 0; x < width; ++x)
                    storePixel<channels> (row + static_cast<size_t> (x) * channels,
                                          out.row (y) + static_cast<size_t> (x) * channels);
        }
    }

    /** Copies the first channels bytes of each pixel between rows of different pixel strides. */
    void copyPixels (Rows<const std::uint8_t> from, int fromPixelStride, Rows<std::uint8_t> to, int toPixelStride,
                     int channels, int width, int height)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                std::copy_n (from.row (y) + x * fromPixelStride, channels, to.row (y) + x * toPixelStride);
    }

    template <int channels> void resample (const juce::Image::BitmapData& source, juce::Image::BitmapData& result)
    {
        // Rows are read and written through their line strides, so padded rows need no copy; pixels
        // stored with more bytes than channels (RGB in 4 bytes) are packed first and unpacked after.
        std::vector<std::uint8_t> packedSource, packedResult;
        Rows<const std::uint8_t> in { source.data, static_cast<size_t> (source.lineStride) };
        Rows<std::uint8_t> out { result.data, static_cast<size_t> (result.lineStride) };
        if (source.pixelStride != channels)
        {
            packedSource.resize (static_cast<size_t> (source.width) * channels * static_cast<size_t> (source.height));
            const Rows<std::uint8_t> packed { packedSource.data(), static_cast<size_t> (source.width) * channels };
            copyPixels (in, source.pixelStride, packed, channels, channels, source.width, source.height);
            in = { packed.data, packed.stride };
        }
        if (result.pixelStride != channels)
        {
            packedResult.resize (static_cast<size_t> (result.width) * channels * static_cast<size_t> (result.height));
            out = { packedResult.data(), static_cast<size_t> (result.width) * channels };
        }

        const FilterTable alongX (source.width, result.width), alongY (source.height, result.height);

        // Work in samples filtered: filtering along x first leaves fewer rows for y when shrinking in
        // x, the other order fewer columns for x when shrinking in y.
        const auto xFirstCost = static_cast<double> (result.width) * source.height * alongX.getMaxTaps()
                                + static_cast<double> (result.width) * result.height * alongY.getMaxTaps();
        const auto yFirstCost = static_cast<double> (source.width) * result.height * alongY.getMaxTaps()
                                + static_cast<double> (result.width) * result.height * alongX.getMaxTaps();

        if (xFirstCost <= yFirstCost)
        {
            const auto stride = static_cast<size_t> (result.width) * channels;
            std::vector<float> between (stride * static_cast<size_t> (source.height));
            std::vector<float> sums (stride);
            filterAlongRows<channels> (in, Rows<float> { between.data(), stride }, source.height, alongX,
                                       result.width);
            filterAlongColumns<channels> (Rows<const float> { between.data(), stride }, out, result.width, alongY,
                                          result.height, sums.data());
        }
        else
        {
            const auto stride = static_cast<size_t> (source.width) * channels;
            std::vector<float> between (stride * static_cast<size_t> (result.height));
            filterAlongColumns<channels> (in, Rows<float> { between.data(), stride }, source.width, alongY,
                                          result.height, nullptr);
            filterAlongRows<channels> (Rows<const float> { between.data(), stride }, out, result.height, alongX,
                                       result.width);
        }

        if (result.pixelStride != channels)
            copyPixels ({ out.data, out.stride }, channels, { result.data, static_cast<size_t> (result.lineStride) },
                        result.pixelStride, channels, result.width, result.height);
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

    if (format == juce::Image::SingleChannel)
        resample<1> (in, out);
    else if (format == juce::Image::RGB)
        resample<3> (in, out);
    else
        resample<4> (in, out);
    return result;
}
} // namespace tolvin
