/*
 * Talks to the X server through Xlib on behalf of tests: finds out whether a display can be
 * reached and whether a window is viewable, and sends a window the release of the left button. The
 * three free functions each open a connection of their own and close it on return.
 * IgnoredX11Errors silences X errors in the whole process while it lives.
 */
#include "tests/scripting/x11_pointer.h"

// Last: Xlib's macros (None, Bool, Status...) would clash with what comes after it.
#include <X11/Xlib.h>

#include <cstdint>
#include <memory>

namespace tolvin::test
{
namespace
{
    using DisplayPtr = std::unique_ptr<Display, decltype (&XCloseDisplay)>;

    DisplayPtr openDisplay()
    {
        // A null name means the display named by the DISPLAY variable. On failure the pointer is
        // null, and unique_ptr then does not call XCloseDisplay.
        return { XOpenDisplay (nullptr), &XCloseDisplay };
    }

    ::Window windowOf (void* nativeWindow)
    {
        return static_cast<::Window> (reinterpret_cast<std::uintptr_t> (nativeWindow));
    }

    // Xlib's default handler ends the process on an error such as a window that no longer exists.
    // Returning from this one lets the program go on; Xlib ignores the value.
    int ignoreError (Display*, XErrorEvent*)
    {
        return 0;
    }
} // namespace

IgnoredX11Errors::IgnoredX11Errors() : previous (reinterpret_cast<void*> (XSetErrorHandler (ignoreError))) {}

IgnoredX11Errors::~IgnoredX11Errors()
{
    // The handler belongs to the process and not to a connection, so nested objects must be
    // destroyed in reverse order to restore the first one.
    XSetErrorHandler (reinterpret_cast<XErrorHandler> (previous));
}

bool hasX11Display()
{
    return openDisplay() != nullptr;
}

bool isX11WindowViewable (void* nativeWindow)
{
    const auto display = openDisplay();
    XWindowAttributes attributes {};
    return display != nullptr && XGetWindowAttributes (display.get(), windowOf (nativeWindow), &attributes) != 0
           && attributes.map_state == IsViewable;
}

bool sendX11LeftButtonRelease (void* nativeWindow, juce::Point<int> position)
{
    const auto display = openDisplay();
    if (display == nullptr)
        return false;
    XEvent event {};
    auto& button = event.xbutton;
    button.type = ButtonRelease;
    button.display = display.get();
    button.window = windowOf (nativeWindow);
    button.root = DefaultRootWindow (display.get());
    button.time = CurrentTime;
    button.x = button.x_root = position.x;
    button.y = button.y_root = position.y;
    // The state describes the buttons just before the event, so on its release the left button
    // still counts as held.
    button.state = Button1Mask;
    button.button = Button1;
    button.same_screen = True;
    // With no event mask the event goes to the client that made the window.
    const auto sent = XSendEvent (display.get(), button.window, False, 0, &event) != 0;
    XFlush (display.get());
    // True means only that the event could be put into the protocol's form, not that the window
    // has received it.
    return sent;
}
} // namespace tolvin::test
