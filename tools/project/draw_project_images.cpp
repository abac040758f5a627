// tolvin-draw-project-images FOLDER
//
// Draws the default project's images into FOLDER/Images: the product's logo
// icon, its logomark in white at 64 and 32 pixels and in black at 32 pixels
// (on a transparent ground), and the six-frame strip of the view's button.
// The committed copies under resources/Images are its output; run it again
// through `cmake --build build --target project-images` after changing a look.
// Exit status: 0 when every file was written, 1 otherwise.

#include <juce_graphics/juce_graphics.h>

#include <iostream>

namespace
{
constexpr int buttonWidth = 120, buttonHeight = 32;

// The logomark: a ring around a "T" whose stem is flanked by two shorter bars,
// like the levels of a meter. Drawn into the square area in one colour.
void drawLogomark (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    const auto size = area.getWidth();
    const auto ring = area.reduced (size * 0.06f);
    g.setColour (colour);
    g.drawEllipse (ring, size * 0.08f);

    const auto unit = size / 16.0f;
    const auto centreX = area.getCentreX();
    const auto top = area.getY() + 4.4f * unit;
    const auto corner = unit * 0.6f;
    // The crossbar, then the stem below its middle.
    g.fillRoundedRectangle (centreX - 4.0f * unit, top, 8.0f * unit, 1.6f * unit, corner);
    g.fillRoundedRectangle (centreX - 0.8f * unit, top, 1.6f * unit, 7.4f * unit, corner);
    // The two level bars, standing on the stem's foot.
    const auto foot = top + 7.4f * unit;
    for (const auto offset : { -2.9f, 2.9f })
        g.fillRoundedRectangle (centreX + (offset - 0.7f) * unit, foot - 3.6f * unit, 1.4f * unit, 3.6f * unit, corner);
}

juce::Image drawLogomarkImage (int size, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    drawLogomark (g, image.getBounds().toFloat(), colour);
    return image;
}

// The icon: the white logomark on a rounded square shaded from blue to violet.
juce::Image drawLogoIcon (int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    const auto bounds = image.getBounds().toFloat();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2f6fe0), bounds.getTopLeft(), juce::Colour (0xff7a3fd8),
                                             bounds.getBottomRight(), false));
    g.fillRoundedRectangle (bounds.reduced (size * 0.02f), size * 0.2f);
    drawLogomark (g, bounds.reduced (size * 0.18f), juce::Colours::white);
    return image;
}

// The button's frames, top to bottom: off, on, off pressed, on pressed, off
// under the mouse, on under the mouse; "on" is the accent colour.
juce::Image drawButtonStrip()
{
    const juce::Colour faces[] = { juce::Colour (0xff3a4452), juce::Colour (0xff3d7be0), juce::Colour (0xff2a323c),
                                   juce::Colour (0xff2c5fb4), juce::Colour (0xff4a5666), juce::Colour (0xff5590f0) };
    juce::Image image (juce::Image::ARGB, buttonWidth, buttonHeight * 6, true);
    juce::Graphics g (image);
    for (int frame = 0; frame < 6; ++frame)
    {
        const auto area = juce::Rectangle<float> (0.0f, static_cast<float> (frame * buttonHeight),
                                                  static_cast<float> (buttonWidth), static_cast<float> (buttonHeight))
                              .reduced (1.0f);
        g.setColour (faces[frame]);
        g.fillRoundedRectangle (area, 7.0f);
        g.setColour (juce::Colours::white.withAlpha (0.18f));
        g.drawRoundedRectangle (area.reduced (0.5f), 7.0f, 1.0f);
    }
    return image;
}

bool writePng (const juce::File& file, const juce::Image& image)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
    {
        std::cerr << "tolvin-draw-project-images: cannot write " << file.getFullPathName() << '\n';
        return false;
    }
    return true;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: tolvin-draw-project-images FOLDER\n";
        return 1;
    }
    const auto images = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]).getChildFile ("Images");
    if (! images.createDirectory())
        return 1;

    const auto white = juce::Colours::white, black = juce::Colours::black;
    bool written = writePng (images.getChildFile ("Tolvin_LogoIcon_512x512.png"), drawLogoIcon (512));
    written &= writePng (images.getChildFile ("Tolvin-Logomark-White-64x64-Alpha-Channel-RGB.png"),
                         drawLogomarkImage (64, white));
    written &= writePng (images.getChildFile ("Tolvin-Micrologo-Logomark-White-32x32-Alpha-Channel-RGB.png"),
                         drawLogomarkImage (32, white));
    written &= writePng (images.getChildFile ("Tolvin-Micrologo-Logomark-Black-32x32-Alpha-Channel-RGB.png"),
                         drawLogomarkImage (32, black));
    written &= writePng (images.getChildFile ("ButtonStrip.png"), drawButtonStrip());
    return written ? 0 : 1;
}
