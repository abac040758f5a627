/*
 * Checks the resampler by building images from functions of x, y and channel, resampling them and
 * judging the result sample by sample. Filling and reading both go through BitmapData, so row
 * padding and pixel stride play no part in a comparison. Where the right answer is known exactly
 * (constant images, copies, other memory layouts, channels filtered one by one) the tests demand
 * equal bytes. Elsewhere they check order, limits or closeness to a smooth reference picture. The
 * tests share constant tables and helpers but no changing state, so they can run in any order.
 */
#include "foundation/image_resampler.h"
#include "tests/support/image_quality.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace
{
using Format = juce::Image::PixelFormat;
using PixelValue = std::function<juce::uint8 (int x, int y, int c)>;

// Takes the count from the support picture, so the loops here and the reference picture agree on
// how many bytes of a pixel are samples. A fourth byte in a wide RGB pixel is therefore never read
// or written as one.
int channelsOf (Format format)
{
    return tolvin::test::SmoothPicture::channelsOf (format);
}

// Writes through the pixel pointer of each position, which applies the image's own strides, so the
// same loop serves packed, clipped and 4-byte RGB images. The const reference protects just the
// handle: the pixels behind it do change.
void fill (const juce::Image& image, const PixelValue& value)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            for (int c = 0; c < channelsOf (image.getFormat()); ++c)
                pixels.getPixelPointer (x, y)[c] = value (x, y, c);
}

juce::Image makeImage (Format format, int width, int height, const PixelValue& value)
{
    // The false leaves the new pixels uncleared, which is fine because fill then writes every
    // sample. Bytes that pad a row stay undefined, so nothing may compare rows as raw memory.
    juce::Image image (format, width, height, false);
    fill (image, value);
    return image;
}

juce::uint8 sample (const juce::Image& image, int x, int y, int c)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    return pixels.getPixelPointer (x, y)[c];
}

/** Pixels that differ from pixel to pixel, row to row and channel to channel; colours below
    alpha, so that they also serve as premultiplied ARGB. */
juce::uint8 patterned (int x, int y, int c)
{
    // Colours stay in 0 to 119 and alpha in 130 to 249, so no colour exceeds its alpha. For
    // example x = 1, y = 1, c = 0 gives (37 + 91) % 120 = 8. A negative position can give a
    // negative remainder that wraps in the cast, so such pixels only suit places outside the area
    // under test.
    const auto colour = (x * 37 + y * 91 + c * 53) % 120;
    return static_cast<juce::uint8> (c == juce::PixelARGB::indexA ? 130 + (x * 13 + y * 7) % 120 : colour);
}

/** Every sample of the two images, or the first place they differ. */
testing::AssertionResult samePixels (const juce::Image& a, const juce::Image& b)
{
    // Must come before the loops: they take their limits from the first image and would otherwise
    // read outside a smaller second one, or compare channels with different meanings.
    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return testing::AssertionFailure() << "size or format differs";
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            for (int c = 0; c < channelsOf (a.getFormat()); ++c)
                if (sample (a, x, y, c) != sample (b, x, y, c))
                    return testing::AssertionFailure()
                           << "differs at " << x << ", " << y << " channel " << c << ": " << int (sample (a, x, y, c))
                           << " and " << int (sample (b, x, y, c));
    return testing::AssertionSuccess();
}

/** RGB pixel data that stores each pixel in 4 bytes and pads its rows, as some image types do. */
class WideRgbPixelData final : public juce::ImagePixelData
{
public:
    // Everything starts as 0xee, and fill writes three bytes per pixel. The fourth byte and the
    // row padding keep that value, so a resampler that took them for colour would give a visibly
    // different result.
    WideRgbPixelData (int w, int h) : ImagePixelData (juce::Image::RGB, w, h), bytes (lineStride * h, 0xee) {}

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override { return nullptr; }
    Ptr clone() override { return new WideRgbPixelData (width, height); }
    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }
    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y,
                               juce::Image::BitmapData::ReadWriteMode) override
    {
        // The strides turn the position into a byte offset. With a width of 16 a row takes 16 * 4
        // + 12 = 76 bytes, so x = 1, y = 1 starts at byte 80, and the size that follows counts
        // only the bytes from there to the end.
        bitmap.data = bytes.data() + y * lineStride + x * pixelStride;
        bitmap.size = bytes.size() - static_cast<size_t> (y * lineStride + x * pixelStride);
        bitmap.pixelFormat = juce::Image::RGB;
        bitmap.lineStride = lineStride;
        bitmap.pixelStride = pixelStride;
    }

private:
    static constexpr int pixelStride = 4;
    // Must stay declared before the bytes: members are initialised in declaration order, and the
    // constructor sizes the vector with this stride. The width comes from the base class, which is
    // already built by then.
    const int lineStride = width * pixelStride + 12;
    std::vector<juce::uint8> bytes;
};

struct SizeCase
{
    const char* name;
    int sourceWidth, sourceHeight, width, height;
};

// Covers both directions, mixed directions and single pixels. WideToTall shrinks 40 to 3 along x
// while it enlarges 2 to 17 along y, so the two axes cannot share one choice of filter. The names
// become part of the test names and must stay unique and free of spaces and punctuation.
const SizeCase sizeCases[] = { { "Shrink4x", 16, 12, 4, 3 },
                               { "Enlarge4x", 4, 3, 16, 12 },
                               { "Odd7x5To3x11", 7, 5, 3, 11 },
                               { "One1x1To5x5", 1, 1, 5, 5 },
                               { "From5x5To1x1", 5, 5, 1, 1 },
                               { "WideToTall", 40, 2, 3, 17 },
                               // Shrinking by 4 or more sums boxes first, here with pixels left over.
                               { "Shrink9x13To2x3", 9, 13, 2, 3 },
                               { "Shrink515x203To64x25", 515, 203, 64, 25 } };

const Format formats[] = { juce::Image::SingleChannel, juce::Image::RGB, juce::Image::ARGB };

std::string formatName (Format format)
{
    return format == juce::Image::SingleChannel ? "SingleChannel" : format == juce::Image::RGB ? "RGB" : "ARGB";
}

class ResampleSizes : public testing::TestWithParam<std::tuple<Format, SizeCase>>
{
};

TEST_P (ResampleSizes, GivesTheSizeAndFormatAndKeepsAConstantImageExactly)
{
    const auto [format, size] = GetParam();
    // The channels hold 17, 78, 139 and 201. They differ, so swapped channels show up, and the
    // alpha is the largest, so the ARGB image is validly premultiplied and no colour needs holding
    // down.
    const auto constant = [] (int, int, int c) { return static_cast<juce::uint8> (c == 3 ? 201 : 17 + 61 * c); };
    const auto source = makeImage (format, size.sourceWidth, size.sourceHeight, constant);

    const auto result = tolvin::resampleImage (source, size.width, size.height);

    ASSERT_TRUE (result.isValid());
    EXPECT_EQ (result.getFormat(), format);
    EXPECT_EQ (result.getWidth(), size.width);
    EXPECT_EQ (result.getHeight(), size.height);
    // Equality is exact on purpose: filter weights that do not sum to one after rounding, or edges
    // that mix in something other than image pixels, would shift a flat value by a step.
    EXPECT_TRUE (samePixels (result, makeImage (format, size.width, size.height, constant)));
}

// Every format meets every size, 3 * 8 = 24 tests, with names such as RGB_Shrink4x.
INSTANTIATE_TEST_SUITE_P (FormatsAndSizes, ResampleSizes,
                          testing::Combine (testing::ValuesIn (formats), testing::ValuesIn (sizeCases)),
                          [] (const auto& info)
                          { return formatName (std::get<0> (info.param)) + "_" + std::get<1> (info.param).name; });

TEST (ImageResampler, NullSourceOrSizeBelowOneGivesANullImage)
{
    const auto source = makeImage (juce::Image::RGB, 4, 4, patterned);
    EXPECT_FALSE (tolvin::resampleImage ({}, 4, 4).isValid());
    EXPECT_FALSE (tolvin::resampleImage (source, 0, 4).isValid());
    EXPECT_FALSE (tolvin::resampleImage (source, 4, -1).isValid());
}

TEST (ImageResampler, TheSameSizeGivesACopyOfThePixels)
{
    const auto source = makeImage (juce::Image::ARGB, 5, 3, patterned);
    const auto result = tolvin::resampleImage (source, 5, 3);

    EXPECT_TRUE (samePixels (result, source));
    // An image is a reference-counted handle, so returning the source itself would pass the
    // comparison above. Clearing the result and finding the source unchanged proves that the
    // pixels are separate.
    fill (result, [] (int, int, int) { return juce::uint8 (0); });
    EXPECT_EQ (sample (source, 1, 1, 0), patterned (1, 1, 0));
}

class ResampleStoredRgb : public testing::TestWithParam<SizeCase>
{
};

// Resamples the same picture from three memory layouts. The packed result is the reference, so
// this test says nothing about the filter itself, only that the layout has no influence on it.
TEST_P (ResampleStoredRgb, PaddedRowsAndFourBytePixelsGiveTheSameResultAsPackedRows)
{
    const auto size = GetParam();
    const auto packed = makeImage (juce::Image::RGB, size.sourceWidth, size.sourceHeight, patterned);

    // A section of a wider image reads through the wider image's rows.
    const auto wider = makeImage (juce::Image::RGB, size.sourceWidth + 5, size.sourceHeight + 2,
                                  [] (int x, int y, int c) { return patterned (x - 3, y - 1, c); });
    // The section starts at column 3 and row 1, which the shifted pattern above cancels: its first
    // pixel is patterned (0, 0). The columns and rows around it hold other values, so reading past
    // the section would change the result.
    const auto padded = wider.getClippedImage ({ 3, 1, size.sourceWidth, size.sourceHeight });
    const juce::Image wide (new WideRgbPixelData (size.sourceWidth, size.sourceHeight));
    fill (wide, patterned);

    // The layouts have to differ while the pixels agree, or the comparisons at the end would prove
    // nothing. For a width of 16 a packed row is 48 bytes, while the section steps by the row of a
    // 21-pixel image, at least 63.
    ASSERT_EQ (juce::Image::BitmapData (packed, juce::Image::BitmapData::readOnly).lineStride, size.sourceWidth * 3)
        << "the packed source must be packed; choose a width that is a multiple of 4";
    ASSERT_GT (juce::Image::BitmapData (padded, juce::Image::BitmapData::readOnly).lineStride, size.sourceWidth * 3);
    ASSERT_TRUE (samePixels (padded, packed));
    ASSERT_TRUE (samePixels (wide, packed));

    const auto expected = tolvin::resampleImage (packed, size.width, size.height);
    EXPECT_TRUE (samePixels (tolvin::resampleImage (padded, size.width, size.height), expected));
    EXPECT_TRUE (samePixels (tolvin::resampleImage (wide, size.width, size.height), expected));
}

// The source widths 16, 4 and 12 are multiples of 4, as the packed-row check needs, because
// software images round their rows up to 4 bytes. A width of 5 would take 16 bytes instead of 15
// and fail there.
INSTANTIATE_TEST_SUITE_P (Sizes, ResampleStoredRgb,
                          testing::Values (SizeCase { "Shrink", 16, 9, 5, 3 }, SizeCase { "Enlarge", 4, 7, 13, 19 },
                                           SizeCase { "ShrinkXEnlargeY", 12, 3, 5, 10 }),
                          [] (const auto& info) { return std::string (info.param.name); });

// Compares a multi-channel result with its channels resampled one at a time as single-channel
// images, so leakage between channels or a different rounding per format shows up as an unequal
// byte.
TEST (ImageResampler, EachChannelIsFilteredOnItsOwnAndASingleChannelStaysSingle)
{
    for (const auto format : { juce::Image::RGB, juce::Image::ARGB })
        for (const auto& size : { SizeCase { "Shrink", 23, 17, 6, 5 }, SizeCase { "Enlarge", 6, 5, 23, 17 } })
        {
            SCOPED_TRACE (formatName (format) + " " + size.name);
            const auto result = tolvin::resampleImage (
                makeImage (format, size.sourceWidth, size.sourceHeight, patterned), size.width, size.height);

            std::vector<juce::Image> channels;
            // All channels must be finished before the expected image is built, since a colour in
            // ARGB also looks up the alpha channel.
            for (int c = 0; c < channelsOf (format); ++c)
            {
                channels.push_back (
                    tolvin::resampleImage (makeImage (juce::Image::SingleChannel, size.sourceWidth, size.sourceHeight,
                                                      [c] (int x, int y, int) { return patterned (x, y, c); }),
                                           size.width, size.height));
                ASSERT_EQ (channels.back().getFormat(), juce::Image::SingleChannel);
            }

            // A premultiplied colour is the filtered colour, held down to the filtered alpha.
            const auto expected =
                makeImage (format, size.width, size.height,
                           [&] (int x, int y, int c)
                           {
                               const auto value = sample (channels[static_cast<size_t> (c)], x, y, 0);
                               // RGB has to leave here: it has only three entries in the vector,
                               // so the alpha lookup below would run past its end. Alpha itself is
                               // taken as filtered.
                               if (format != juce::Image::ARGB || c == juce::PixelARGB::indexA)
                                   return value;
                               // Filtering colour and alpha apart can leave the colour higher. A
                               // filtered colour of 136 over a filtered alpha of 131 is expected
                               // as 131.
                               return std::min (value, sample (channels[juce::PixelARGB::indexA], x, y, 0));
                           });
            EXPECT_TRUE (samePixels (result, expected));
        }
}

TEST (ImageResampler, PremultipliedColourNeverEndsAboveAlpha)
{
    // Half-transparent stripes: colour swings between 0 and the alpha, so a sharp filter rings
    // above it, while the constant alpha stays where it is.
    const auto source =
        makeImage (juce::Image::ARGB, 12, 4,
                   [] (int x, int, int c)
                   { return static_cast<juce::uint8> (c == juce::PixelARGB::indexA || (x / 3) % 2 == 0 ? 128 : 0); });

    // One size enlarges along x alone and keeps the height, the other enlarges both axes by
    // fractional factors (12 to 29, 4 to 7), so the limit is checked with one pass and with two
    // directions at work.
    for (const auto& [width, height] : { std::pair { 48, 4 }, std::pair { 29, 7 } })
    {
        const auto result = tolvin::resampleImage (source, width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_LE (sample (result, x, y, c), sample (result, x, y, juce::PixelARGB::indexA))
                        << width << "x" << height << " at " << x << ", " << y << " channel " << c;
    }
}

TEST (ImageResampler, AnEnlargedHorizontalRampRisesMonotonically)
{
    // The 16 columns run from 0 to 15 * 17 = 255 in equal steps, using the whole range of a byte,
    // so overshoot at either end would have to be clamped and not wrapped.
    const auto ramp = makeImage (juce::Image::SingleChannel, 16, 3,
                                 [] (int x, int, int) { return static_cast<juce::uint8> (x * 17); });

    for (const auto width : { 64, 45 })
    {
        const auto result = tolvin::resampleImage (ramp, width, 5);
        for (int y = 0; y < 5; ++y)
        {
            // One source step is 17, so 8 and 247 keep both ends within half a step of 0 and 255.
            EXPECT_LE (sample (result, 0, y, 0), 8) << width;
            EXPECT_GE (sample (result, width - 1, y, 0), 247) << width;
            for (int x = 1; x < width; ++x)
                ASSERT_LE (sample (result, x - 1, y, 0), sample (result, x, y, 0)) << width << " at " << x << ", " << y;
        }
    }
}

TEST (ImageResampler, AShrunkRampRisesMonotonicallyAlongEitherAxis)
{
    // 515 pixels to 64 sums boxes of 4 pixels, the last one of 3 and the edge pixel repeated.
    const auto value = [] (int i) { return static_cast<juce::uint8> ((i * 255 + 257) / 514); };
    for (const bool alongX : { true, false })
    {
        SCOPED_TRACE (alongX ? "along x" : "along y");
        const auto ramp = makeImage (juce::Image::SingleChannel, alongX ? 515 : 3, alongX ? 3 : 515,
                                     [&] (int x, int y, int) { return value (alongX ? x : y); });
        const auto result = tolvin::resampleImage (ramp, alongX ? 64 : 2, alongX ? 2 : 64);
        // Reads along the ramp in the second of the two result rows or columns, so the same checks
        // serve both directions.
        const auto at = [&] (int i) { return sample (result, alongX ? i : 1, alongX ? 1 : i, 0); };

        // The end pixels average about the first and last 8 of the ramp.
        EXPECT_NEAR (at (0), 2, 1);
        EXPECT_NEAR (at (63), 253, 1);
        for (int i = 1; i < 64; ++i)
            ASSERT_LE (at (i - 1), at (i)) << "at " << i;
    }
}

TEST (ImageResampler, FollowsTheAreaAverageOfASmoothPicture)
{
    const tolvin::test::SmoothPicture picture;
    for (const auto format : formats)
    {
        SCOPED_TRACE (formatName (format));
        // About 52 dB when shrinking and 39 dB when enlarging, where the source lacks the finest waves.
        EXPECT_GT (picture.psnr (tolvin::resampleImage (picture.render (format, 512, 512), 128, 128)), 45.0);
        EXPECT_GT (picture.psnr (tolvin::resampleImage (picture.render (format, 128, 96), 512, 333)), 35.0);
    }
}

TEST (ImageResampler, ShrinkingThroughBoxesFollowsTheAreaAverageUpToTheEdges)
{
    // Factors of 4 and more, whole and not, with and without pixels left over for the last box;
    // a box or filter off centre, or a short last box, moves the fine waves and the edges.
    const SizeCase shrinks[] = { { "Whole", 512, 512, 128, 128 },
                                 { "OneLeftOver", 513, 513, 128, 128 },
                                 { "ThreeAndOneLeft", 515, 333, 64, 37 },
                                 { "FiveAlongXOnly", 1001, 200, 97, 100 },
                                 { "FourAlongYOnly", 300, 1003, 100, 111 } };
    const tolvin::test::SmoothPicture picture;
    for (const auto& size : shrinks)
        for (const auto format : formats)
        {
            SCOPED_TRACE (formatName (format) + " " + size.name);
            const auto result = tolvin::resampleImage (picture.render (format, size.sourceWidth, size.sourceHeight),
                                                       size.width, size.height);
            // The plain Lanczos filter, widened to the whole factor, gives 46.7 to 52.4 dB and
            // at most 4 steps away.
            EXPECT_GT (picture.psnr (result), 46.5);
            EXPECT_LT (picture.largestError (result), 4.0);
        }
}
} // namespace
