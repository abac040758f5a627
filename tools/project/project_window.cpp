/*
 * Builds the program's one window around a finished component, and the text view that can take the
 * component's place. The window takes its size from the content, so a component must have its size
 * before it is passed in.
 */
#include "tools/project/project_window.h"

namespace tolvin::project_tool
{
namespace
{
    constexpr int errorViewWidth = 640, errorViewHeight = 360;
    const juce::Colour background { 0xff141a22 };
} // namespace

ProjectWindow::ProjectWindow (const juce::String& title, std::unique_ptr<juce::Component> content)
    : DocumentWindow (title, background, DocumentWindow::closeButton, false)
{
    // Chosen before addToDesktop, as the base constructor was told not to create the native window
    // yet.
    setUsingNativeTitleBar (true);
    // The content's size is known here, so the native window is made at it.
    setContentOwned (content.release(), true);
    centreWithSize (getWidth(), getHeight());
    addToDesktop();
    setVisible (true);
}

// The content (the project's GUI) goes with the window, before the project.
ProjectWindow::~ProjectWindow() = default;

void ProjectWindow::closeButtonPressed()
{
    // Only asks the message loop to end, so the window is not deleted inside its own callback.
    juce::JUCEApplication::quit();
}

std::unique_ptr<juce::Component> makeErrorView (const juce::String& errors)
{
    auto view = std::make_unique<juce::TextEditor>();
    view->setMultiLine (true, true);
    view->setReadOnly (true);
    view->setCaretVisible (false);
    view->setColour (juce::TextEditor::backgroundColourId, background);
    view->setColour (juce::TextEditor::textColourId, juce::Colour (0xffff9a8a));
    view->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    view->setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain));
    view->setText (
        "The project did not load:\n\n" + (errors.isEmpty() ? juce::String ("(nothing was logged)") : errors), false);
    // ProjectWindow fits itself to this size; without it the window would have no content area.
    view->setSize (errorViewWidth, errorViewHeight);
    return view;
}
} // namespace tolvin::project_tool
