#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvin::test
{
/** A top-level component on the desktop whose peer is a stand-in rather than
    a window of the display server: it and its visible children count as
    showing, can take the keyboard focus and get accessibility handlers, with
    no window manager needed (a bare virtual X server has none). Message
    thread only. */
class HeadlessWindow : public juce::Component
{
public:
    /** Puts the window on the desktop at these bounds, visible. */
    explicit HeadlessWindow (juce::Rectangle<int> bounds = { 0, 0, 400, 300 });
    ~HeadlessWindow() override;

protected:
    juce::ComponentPeer* createNewPeer (int styleFlags, void* nativeWindowToAttachTo) override;

private:
    class Peer;
    JUCE_DECLARE_NON_COPYABLE (HeadlessWindow)
};
} // namespace tolvin::test
