#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace tolvin::test
{
/** A smooth picture over the unit square, one value in 0..255 a channel, whose average over any
    rectangle is known exactly: a constant plus waves that are products of sines in x and y, from
    one cycle across to about five pixels a cycle in a 512-pixel image (the detail a point-sampling
    resizer aliases). Its ARGB form is premultiplied: every colour stays below the alpha everywhere.
    Used to judge a resampler against the exact area average of what an image shows. */
class SmoothPicture
{
public:
    /** The exact averages over the pixels of a width by height image of the picture, in the order
        of a packed image of the format (rows, pixels, bytes of a pixel). */
    std::vector<double> averages (juce::Image::PixelFormat format, int width, int height) const
    {
        const auto channels = channelsOf (format);
        std::vector<double> values (static_cast<size_t> (width * height * channels));
        for (int c = 0; c < channels; ++c)
        {
            const bool isAlpha = format == juce::Image::ARGB && c == juce::PixelARGB::indexA;
            // Alpha lies in 150..250 and colours in 10..140, so colour <= alpha holds everywhere.
            const auto centre = isAlpha ? 200.0 : 75.0;
            const auto amount = (isAlpha ? 50.0 : 65.0) * width * height;

            for (const auto& wave : waves)
            {
                const auto phase = wave.phase + 1.7 * c;
                const auto alongX = spans (wave.cyclesX, phase, width);
                const auto alongY = spans (wave.cyclesY, 0.5 * phase, height);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        values[static_cast<size_t> ((y * width + x) * channels + c)] +=
                            amount * wave.share * alongX[static_cast<size_t> (x)] * alongY[static_cast<size_t> (y)];
            }
            for (int i = c; i < width * height * channels; i += channels)
                values[static_cast<size_t> (i)] += centre;
        }
        return values;
    }

    /** A width by height image of the picture, each pixel its rounded average. */
    juce::Image render (juce::Image::PixelFormat format, int width, int height) const
    {
        juce::Image image (format, width, height, false);
        const auto values = averages (format, width, height);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        const auto channels = channelsOf (format);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c)
                    pixels.getPixelPointer (x, y)[c] = static_cast<juce::uint8> (
                        std::lround (values[static_cast<size_t> ((y * width + x) * channels + c)]));
        return image;
    }

    /** Peak signal-to-noise ratio in dB of an image against the exact averages over its pixels. */
    double psnr (const juce::Image& image) const
    {
        double squares = 0;
        const auto differences = errors (image);
        for (const auto error : differences)
            squares += error * error;
        return 10.0 * std::log10 (255.0 * 255.0 * static_cast<double> (differences.size()) / squares);
    }

    /** The largest difference of any sample of an image from the exact average over its pixel. */
    double largestError (const juce::Image& image) const
    {
        double largest = 0;
        for (const auto error : errors (image))
            largest = std::max (largest, std::abs (error));
        return largest;
    }

    static int channelsOf (juce::Image::PixelFormat format)
    {
        return format == juce::Image::ARGB ? 4 : format == juce::Image::RGB ? 3 : 1;
    }

private:
    struct Wave
    {
        double cyclesX, cyclesY, phase, share;
    };
    // Shares sum to 1, so the waves together stay within -1..1.
    static constexpr std::array<Wave, 5> waves { Wave { 1, 2, 0.3, 0.35 }, Wave { 3, 5, 1.1, 0.25 },
                                                 Wave { 11, 7, 2.3, 0.2 }, Wave { 29, 23, 0.7, 0.1 },
                                                 Wave { 101, 89, 1.9, 0.1 } };

    /** Each sample of an image less the exact average over its pixel, in the order of averages(). */
    std::vector<double> errors (const juce::Image& image) const
    {
        const auto format = image.getFormat();
        auto values = averages (format, image.getWidth(), image.getHeight());
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        const auto channels = channelsOf (format);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                for (int c = 0; c < channels; ++c)
                {
                    auto& value = values[static_cast<size_t> ((y * image.getWidth() + x) * channels + c)];
                    value = pixels.getPixelPointer (x, y)[c] - value;
                }
        return values;
    }

    /** The integrals of sin (2 pi cycles t + phase) over the size pixels [i / size, (i + 1) / size]. */
    static std::vector<double> spans (double cycles, double phase, int size)
    {
        const auto frequency = 2.0 * juce::MathConstants<double>::pi * cycles;
        std::vector<double> integrals;
        for (int i = 0; i < size; ++i)
            integrals.push_back (
                (std::cos (frequency * i / size + phase) - std::cos (frequency * (i + 1) / size + phase)) / frequency);
        return integrals;
    }
};
} // namespace tolvin::test
