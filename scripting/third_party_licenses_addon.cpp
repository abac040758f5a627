/*
 * Shows the licence notices in a window of its own when a script calls showWindow. The view fills
 * itself with formatted text on construction; showWindow then wraps it in a dialog, corrects the
 * dialog's size and starts it as modal. From there the window owns the view and deletes itself on
 * closing, so the add-on keeps no reference to either.
 */
#include "scripting/third_party_licenses_addon.h"

#include "scripting/lua_function.h"
#include "scripting/lua_require.h"

namespace tolvin
{
namespace
{
    const juce::Colour windowBackground { 0xffd3d3d3 };
    const juce::Colour viewBackground { 0xffffffff }, viewText { 0xff000000 };
    // Outlines and shadow are not drawn.
    const juce::Colour invisible { 0x00ffffff };
    constexpr float bodyHeight = 14.0f, nameHeight = 20.0f, addressHeight = 14.0f;

    juce::String fromUtf8 (const char* text)
    {
        return juce::String (juce::CharPointer_UTF8 (text));
    }

    juce::Font boldSans (float height)
    {
        return juce::Font (juce::Font::getDefaultSansSerifFontName(), "Bold", height).withHorizontalScale (1.0f);
    }
} // namespace

ThirdPartyLicensesAddon::ThirdPartyLicensesView::ThirdPartyLicensesView (std::span<const ThirdPartyLicense> licences)
    : juce::TextEditor ({}, 0)
{
    // Read-only stops the user's edits, not insertTextAtCaret, which fills the view below.
    setReadOnly (true);
    setMultiLine (true, false);
    setBorder (juce::BorderSize<int> (0));

    // The colours come before the text, because the editor gives inserted text the text colour set
    // at that moment.
    setColour (backgroundColourId, viewBackground);
    setColour (textColourId, viewText);
    setColour (outlineColourId, invisible);
    setColour (focusedOutlineColourId, invisible);
    setColour (shadowColourId, invisible);

    const juce::Font body (bodyHeight);
    const auto name = boldSans (nameHeight);
    const auto address = boldSans (addressHeight);

    const auto append = [this] (const juce::Font& font, const juce::String& text)
    {
        // setFont affects text inserted later and leaves earlier text alone, so each run keeps its
        // own font.
        setFont (font);
        insertTextAtCaret (text);
    };
    for (const auto& licence : licences)
    {
        append (body, "\n\n");
        append (name, fromUtf8 (licence.name));
        // The breaks add up across the runs: two after the name leave one blank line, and one here
        // plus two before the notice leave two.
        append (address, "\n\n" + fromUtf8 (licence.address) + "\n");
        append (body, "\n\n" + fromUtf8 (licence.notice) + "\n\n");
    }
    // Inserting left the caret at the end; moving it back scrolls the view to the first licence.
    setCaretPosition (0);
}

void ThirdPartyLicensesAddon::beforeUserScriptRuns (const lua::StateView& state, const juce::MemoryBlock&)
{
    const lua::Table internal (requireLuaModule (state, "tolvin.third_party.licenses").get ("__internal"));
    internal.set ("showWindow", lua::Function { [] { showWindow(); } });
}

void ThirdPartyLicensesAddon::showWindow()
{
    auto view = std::make_unique<ThirdPartyLicensesView>();
    // Sized before create(), which fits the dialog around its content.
    view->setSize (ThirdPartyLicensesView::width, ThirdPartyLicensesView::height);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = windowTitle;
    options.dialogBackgroundColour = windowBackground;
    // Ownership passes from view to the options and, on create(), to the dialog.
    options.content.setOwned (view.release());
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = true;
    options.useBottomRightCornerResizer = false;
    // With no component to centre around, the window is centred on the screen.
    options.componentToCentreAround = nullptr;
    // Made always-on-top when the program already has such a window.
    auto* window = options.create();
    // The dialog sizes itself around its content before it takes the native title
    // bar, whose want of a frame then leaves the content larger: sized again.
    window->setContentComponentSize (ThirdPartyLicensesView::width, ThirdPartyLicensesView::height);
    // Centred again, since the new content size changed the window's size after it was placed.
    window->centreAroundComponent (nullptr, window->getWidth(), window->getHeight());
    // Takes the keyboard focus, has no callback, and deletes the window once it is dismissed (the
    // last true), so window must not be kept.
    window->enterModalState (true, nullptr, true);
}
} // namespace tolvin
