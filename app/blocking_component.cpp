/*
 * Shows a dark panel with a centred message and one outlined button, and turns a click on that
 * button into a call of the stored opener. The constructor sets up the look and the children,
 * setError fills in the texts and the click handler, and resized places both children. The style
 * is set on the panel alone; the label and the button find it through their parent.
 */
#include "app/blocking_component.h"

#include "foundation/launch_file.h"
#include "net/web_settings.h"

#include <algorithm>

namespace tolvin
{
namespace
{
    const juce::Colour backgroundColour { 0xff121211 };
    const juce::Colour textColour { 0xffe7f1f4 };
    const juce::Colour hoveredButtonColour { 0xff252523 };

    constexpr int buttonWidth = 120, buttonHeight = 44;
    // The button is centred in the strip from this line to the bottom.
    constexpr int buttonAreaTop = 68;
    constexpr float buttonInset = 1.5f, buttonCornerSize = 6.0f, buttonOutlineWidth = 1.0f;
    constexpr float buttonFontHeight = 16.0f;
} // namespace

BlockingComponent::Style::Style()
{
    setColour (juce::Label::textColourId, textColour);
    setColour (juce::TextButton::textColourOnId, textColour);
    setColour (juce::TextButton::textColourOffId, textColour);
    setColour (juce::TextButton::buttonColourId, textColour);
}

void BlockingComponent::Style::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                     const juce::Colour& buttonColour,
                                                     bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    juce::Path outline;
    // A stroke lies half on each side of its path, so the inset keeps the outline inside the
    // button: 120 by 44 gives a path of 117 by 41. The clamp stops a tiny button from giving a
    // negative size.
    outline.addRoundedRectangle (buttonInset, buttonInset,
                                 std::max (static_cast<float> (button.getWidth()) - 2 * buttonInset, 0.0f),
                                 std::max (static_cast<float> (button.getHeight()) - 2 * buttonInset, 0.0f),
                                 buttonCornerSize, buttonCornerSize, true, true, true, true);
    if (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown)
    {
        // The hover colour wins when both flags are set.
        g.setColour (shouldDrawButtonAsHighlighted ? hoveredButtonColour : buttonColour);
        g.fillPath (outline);
    }
    g.setColour (buttonColour);
    g.strokePath (outline, juce::PathStrokeType (buttonOutlineWidth));
}

juce::Font BlockingComponent::Style::getTextButtonFont (juce::TextButton&, int)
{
    return juce::Font (buttonFontHeight, juce::Font::plain);
}

BlockingComponent::BlockingComponent (LinkOpener opener) : openLink (std::move (opener))
{
    setAlwaysOnTop (true);
    setLookAndFeel (&style);
    message.setJustificationType (juce::Justification::centred);
    // A scale of 1 stops the label from squeezing long text horizontally to make it fit.
    message.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (message);
    addAndMakeVisible (button);
}

BlockingComponent::~BlockingComponent()
{
    setLookAndFeel (nullptr);
}

void BlockingComponent::setError (const juce::String& text, const juce::URL& link, const juce::String& buttonText)
{
    message.setText (text, juce::dontSendNotification);
    button.setButtonText (buttonText);
    // The handler owns copies of the opener and the link, so the caller's link need not outlive
    // this call.
    button.onClick = [open = openLink, link] { open (link); };
}

void BlockingComponent::openInDefaultBrowser (const juce::URL& link)
{
    launchUrl (link.toString (true));
}

void BlockingComponent::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
}

void BlockingComponent::resized()
{
    const int width = getWidth(), height = getHeight();
    message.setBounds (0, 0, width, std::max (height - buttonHeight, 0));
    // At 600 by 400 the button sits at x 240, y (332 - 44) / 2 + 68 = 212. The message is centred
    // in the top 356 pixels, around y 178, and so ends up above it.
    button.setBounds ((width - buttonWidth) / 2,
                      (std::max (height - buttonAreaTop, 0) - buttonHeight) / 2 + buttonAreaTop, buttonWidth,
                      buttonHeight);
}

NoGuiBlockingComponent::NoGuiBlockingComponent (const juce::String& name, LinkOpener opener)
    : BlockingComponent (std::move (opener))
{
    setError ("Error: " + name + " cannot be loaded", juce::URL (juce::String (getWebSettings().supportUrl)),
              "Contact Support");
}
} // namespace tolvin
