#include "app/window_raise.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>

namespace tolvin
{
namespace
{
    struct DisplayCloser
    {
        void operator() (Display* display) const noexcept { XCloseDisplay (display); }
    };
} // namespace

// Linux form: a raise request, which the window manager carries out on the
// window's frame without moving the focus or mapping a minimised window. A
// connection of our own, since JUCE's is not ours to use.
void raiseWithoutFocus (juce::ComponentPeer& peer)
{
    const std::unique_ptr<Display, DisplayCloser> display (XOpenDisplay (nullptr));
    if (display == nullptr)
        return;
    XRaiseWindow (display.get(), static_cast<Window> (reinterpret_cast<std::uintptr_t> (peer.getNativeHandle())));
    XSync (display.get(), False);
}
} // namespace tolvin
