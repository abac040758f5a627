#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tolvin
{
/** What the main window shows when it cannot show the project's GUI: a dark
    component over the whole area with a centred message and one button below
    the middle that opens a web page. It stays in front of its siblings.
    Message thread only. Not copyable. */
class BlockingComponent : public juce::Component
{
public:
    /** Opens a link; what happens then is not looked at. */
    using LinkOpener = std::function<void (const juce::URL& link)>;

    /** The size the main window gives the overlay before fitting it to the display. */
    static constexpr int naturalWidth = 600, naturalHeight = 400;

    /** An empty message and button; a click opens the link of the last setError
        through the opener. */
    explicit BlockingComponent (LinkOpener opener = openInDefaultBrowser);
    /** Takes the look-and-feel off before the button, the label and the style go. */
    ~BlockingComponent() override;

    /** Shows the message and the button text; a click opens this link. */
    void setError (const juce::String& message, const juce::URL& link, const juce::String& buttonText);

    /** Hands the link to the desktop's default handler, no shell involved. */
    static void openInDefaultBrowser (const juce::URL& link);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    /** Light text and a button drawn as a light outline, filled only under the mouse or when pressed. */
    class Style : public juce::LookAndFeel_V2
    {
    public:
        Style();
        void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    };

    LinkOpener openLink;
    Style style;
    juce::Label message;
    juce::TextButton button;

    JUCE_DECLARE_NON_COPYABLE (BlockingComponent)
};

/** The overlay for a project that built no GUI: it says the program cannot be
    loaded and offers the support page (the web settings' supportUrl). */
class NoGuiBlockingComponent : public BlockingComponent
{
public:
    /** "Error: NAME cannot be loaded" above "Contact Support". */
    explicit NoGuiBlockingComponent (const juce::String& name, LinkOpener opener = openInDefaultBrowser);
};
} // namespace tolvin
