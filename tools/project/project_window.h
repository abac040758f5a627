#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tolvin::project_tool
{
/** The program's window: the project's GUI at its own size, or, when the
    project built none, a view of the logged errors. Closing it quits.
    Message thread only. */
class ProjectWindow final : public juce::DocumentWindow
{
public:
    /** Shows the content (owned) under the title; centred on the screen. */
    ProjectWindow (const juce::String& title, std::unique_ptr<juce::Component> content);
    ~ProjectWindow() override;

    void closeButtonPressed() override;
};

/** What the window shows when the project has no GUI: the error lines in a
    read-only text box. */
std::unique_ptr<juce::Component> makeErrorView (const juce::String& errors);
} // namespace tolvin::project_tool
