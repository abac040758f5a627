/*
 * Wraps a pop-up's content in a desktop window that takes its first size from the content and then
 * keeps the content stretched over itself; showPopupWindow finishes the window's settings before
 * putting it on the desktop.
 */
#include "gui/popup_content_component.h"

namespace tolvin
{
PopupContentComponent::PopupContentComponent (std::unique_ptr<juce::Component> contentToOwn, float scale)
    : content (std::move (contentToOwn)), scaleFactor (scale)
{
    if (content == nullptr)
        return;

    setOpaque (content->isOpaque());
    addChildComponent (*content);
    // Comes after the child is added; the content keeps its own visibility flag.
    setSize (content->getWidth(), content->getHeight());
}

float PopupContentComponent::getDesktopScaleFactor() const
{
    return juce::Desktop::getInstance().getGlobalScaleFactor() * scaleFactor;
}

void PopupContentComponent::resized()
{
    if (content != nullptr)
        content->setBounds (getLocalBounds());
}

void showPopupWindow (juce::Component& window)
{
    window.setWantsKeyboardFocus (true);
    window.setMouseClickGrabsKeyboardFocus (false);
    window.setAlwaysOnTop (true);
    window.setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    window.setVisible (true);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowHasDropShadow);
    // The last false leaves deleting the window to its owner when the modal state ends.
    window.enterModalState (false, nullptr, false);
    window.toFront (true);
}
} // namespace tolvin
