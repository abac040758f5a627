#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tolvin::test
{
/** Whether a display server can be reached (the tests run under a virtual one). */
bool hasX11Display();

/** Ignores the errors of every X connection of the process while it lives, as
    JUCE does in a program of its own but not in a test program: on a bare
    virtual server the window manager's atoms that JUCE reads are missing, and
    Xlib would otherwise end the process on the first error. */
class IgnoredX11Errors
{
public:
    IgnoredX11Errors();
    ~IgnoredX11Errors();

private:
    void* previous;
    JUCE_DECLARE_NON_COPYABLE (IgnoredX11Errors)
};

/** Whether the X window (a peer's native handle) is mapped and viewable. */
bool isX11WindowViewable (void* nativeWindow);

/** Hands the X window's owner a release of the left button at the position in
    the window, as the server would at the end of a drag. */
bool sendX11LeftButtonRelease (void* nativeWindow, juce::Point<int> position);
} // namespace tolvin::test
