/*
 * Puts a component on the JUCE desktop without a display server window. The constructor's
 * addToDesktop call asks createNewPeer for a peer and gets one that only remembers its bounds.
 * JUCE passes later changes of the component's bounds to that peer, and the peer's coordinate
 * conversions work from them.
 */
#include "tests/support/headless_window.h"

namespace tolvin::test
{
/** Keeps the bounds it is given and is always focused; draws nothing. */
class HeadlessWindow::Peer final : public juce::ComponentPeer
{
public:
    Peer (juce::Component& component, int styleFlags) : juce::ComponentPeer (component, styleFlags) {}

    // JUCE hands out accessibility handlers only to components whose peer has a
    // native handle; nothing on Linux reads this one as an X window unless it is
    // that system's own peer.
    void* getNativeHandle() const override { return const_cast<Peer*> (this); }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal (juce::Point<float> position) override
    {
        // With bounds at (10, 20), the local point (5, 5) becomes (15, 25) on the screen;
        // globalToLocal undoes this.
        return position + bounds.getPosition().toFloat();
    }
    juce::Point<float> globalToLocal (juce::Point<float> position) override
    {
        return position - bounds.getPosition().toFloat();
    }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int> position, bool) const override
    {
        // The position is relative to the peer, so the origin is dropped first: a 400 by 300
        // window contains (399, 299) but not (400, 300), wherever it stands.
        return bounds.withZeroOrigin().contains (position);
    }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    // False tells JUCE that this peer can't change the setting in place, so
    // Component::setAlwaysOnTop replaces the peer with a new one.
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return true; }
    void grabFocus() override {}
    void repaint (const juce::Rectangle<int>&) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return {}; }
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

private:
    juce::Rectangle<int> bounds;
};

HeadlessWindow::HeadlessWindow (juce::Rectangle<int> bounds)
{
    setBounds (bounds);
    // A virtual call made during construction reaches this class's createNewPeer, not an override
    // in a derived class.
    addToDesktop (0);
    setVisible (true);
}

HeadlessWindow::~HeadlessWindow()
{
    removeFromDesktop();
}

juce::ComponentPeer* HeadlessWindow::createNewPeer (int styleFlags, void*)
{
    // The component owns the peer from here on and deletes it in removeFromDesktop.
    return new Peer (*this, styleFlags);
}
} // namespace tolvin::test
