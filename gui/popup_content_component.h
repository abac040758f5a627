#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tolvin
{
/** The desktop window of an open pop-up: it owns the content widget, which
    fills it, and draws at the scale of the pop-up's anchor as it was when the
    window was made. Message thread only. */
class PopupContentComponent final : public juce::Component
{
public:
    /** Takes the content (which may be null: the window is then empty), sized
        as the content is and opaque when it is. */
    PopupContentComponent (std::unique_ptr<juce::Component> content, float scaleFactor);

    /** The content widget, or null. */
    juce::Component* getContent() const noexcept { return content.get(); }

    /** The anchor's scale: JUCE's global scale times the factor given. */
    float getDesktopScaleFactor() const override;
    void resized() override;

private:
    std::unique_ptr<juce::Component> content;
    const float scaleFactor;

    JUCE_DECLARE_NON_COPYABLE (PopupContentComponent)
};

/** How the element factory shows every pop-up's window once its bounds are
    set: always on top, wanting the keyboard focus but not taking it on a
    click, a focus container; visible on the desktop as a temporary window with
    a drop shadow; modal without taking the focus; then brought to the front
    with the focus. */
void showPopupWindow (juce::Component& window);
} // namespace tolvin
